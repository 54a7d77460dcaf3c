/*
 * Collects members in a tree and serialises it only when a text is asked for, which leaves the
 * tree unchanged. Strings are stored unchecked, so invalid UTF-8 first matters in the two text
 * functions: one replaces it, the other fails.
 */
#include "json/object_writer.h"

#include <nlohmann/json.hpp>

namespace vx::json {

// ordered_json keeps insertion order, where plain json would sort by name. It starts as object()
// because a default value is null, and a writer without members must give {}.
struct ObjectWriter::Members {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
};

ObjectWriter::ObjectWriter() : members_(std::make_unique<Members>()) {}
ObjectWriter::ObjectWriter(ObjectWriter&&) noexcept = default;
ObjectWriter& ObjectWriter::operator=(ObjectWriter&&) noexcept = default;
ObjectWriter::~ObjectWriter() = default;

ObjectWriter& ObjectWriter::add_string(std::string_view name, std::string_view value) {
  members_->object[std::string(name)] = std::string(value);
  return *this;
}

ObjectWriter& ObjectWriter::add_string_or_null(std::string_view name,
                                               const std::optional<std::string>& value) {
  members_->object[std::string(name)] =
      value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
  return *this;
}

ObjectWriter& ObjectWriter::add_integer(std::string_view name, std::int64_t value) {
  members_->object[std::string(name)] = value;
  return *this;
}

ObjectWriter& ObjectWriter::add_integer(std::string_view name, std::uint64_t value) {
  members_->object[std::string(name)] = value;
  return *this;
}

ObjectWriter& ObjectWriter::add_object(std::string_view name, const ObjectWriter& value) {
  // Copies the members as they are now; later additions to `value` do not show up here.
  members_->object[std::string(name)] = value.members_->object;
  return *this;
}

std::string ObjectWriter::text() const {
  return members_->object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Result<std::string, std::string> ObjectWriter::utf8_checked_text() const {
  try {
    // dump() without arguments uses the strict handler, which throws on invalid UTF-8.
    return members_->object.dump();
  } catch (const nlohmann::ordered_json::exception&) {
    // The library's message would quote the offending byte of a token.
    return err(std::string("a text member is not valid UTF-8"));
  }
}

}  // namespace vx::json
