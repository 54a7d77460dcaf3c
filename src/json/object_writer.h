// Writing a JSON object: members in the order they are added, compact text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "error/result.h"

namespace vx::json {

class ObjectWriter {
 public:
  ObjectWriter();
  ObjectWriter(ObjectWriter&&) noexcept;
  ObjectWriter& operator=(ObjectWriter&&) noexcept;
  ~ObjectWriter();

  // Each adds member `name`. REQUIRES: no member of that name yet.
  ObjectWriter& add_string(std::string_view name, std::string_view value);
  // Null when `value` is absent.
  ObjectWriter& add_string_or_null(std::string_view name, const std::optional<std::string>& value);
  ObjectWriter& add_integer(std::string_view name, std::int64_t value);
  ObjectWriter& add_integer(std::string_view name, std::uint64_t value);
  ObjectWriter& add_object(std::string_view name, const ObjectWriter& value);

  // The compact text, any byte sequence that is not UTF-8 replaced by U+FFFD.
  std::string text() const;
  // The compact text; fails iff a string is not valid UTF-8, with a text that
  // quotes none of them.
  Result<std::string, std::string> utf8_checked_text() const;

 private:
  struct Members;
  std::unique_ptr<Members> members_;
};

}  // namespace vx::json
