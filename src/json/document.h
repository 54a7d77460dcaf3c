// Strict reading of JSON text: exactly one value with nothing after it,
// valid UTF-8, no member named twice in one object. Integers written without
// fraction or exponent stay integers; every other number is a fraction, so
// 12.0 and 1e3 are never read as integers. Error texts may name a member but
// never quote a value or the text around it, which may hold tokens.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "error/result.h"

namespace vx::json {

namespace detail {
struct Access;
}  // namespace detail

// A read-only view of one value inside a Document: valid while the Document
// lives, moved or not. Read it with the functions of json/members.h.
class Value {
 private:
  friend struct detail::Access;
  explicit Value(const void* node) : node_(node) {}

  const void* node_;  // the parser's own value type, kept out of this header
};

// A parsed JSON text.
class Document {
 public:
  // The one value in `text`; white space may surround it.
  static Result<Document, std::string> parse(std::string_view text);
  // As parse, and "an object was expected" unless that value is an object.
  static Result<Document, std::string> parse_object(std::string_view text);

  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  Value root() const;

  // The value written compactly, object members in ascending byte order of
  // their names: equal values give equal texts.
  std::string compact_text() const;

 private:
  struct Tree;
  explicit Document(std::unique_ptr<Tree> tree);

  std::unique_ptr<Tree> tree_;
};

}  // namespace vx::json
