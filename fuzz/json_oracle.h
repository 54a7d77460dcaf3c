// An independent reading of JSON text for the strict parsers' fuzz targets:
// nlohmann's SAX interface, counting nesting depth and finding member names
// given twice in one object.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vx::fuzz {

struct JsonFacts {
  bool well_formed = false;  // exactly one value, valid UTF-8, nothing after it
  bool duplicate_member = false;
  std::size_t max_depth = 0;
  std::vector<std::string> string_values;  // every string that is not a member name
  std::set<std::string> member_names;
};

class JsonFactsReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit JsonFactsReader(JsonFacts& facts) : facts_(facts) {}

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t& value) override {
    facts_.string_values.push_back(value);
    return true;
  }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override {
    names_.emplace_back();
    return enter();
  }
  bool key(string_t& name) override {
    facts_.member_names.insert(name);
    if (!names_.back().insert(name).second) {
      facts_.duplicate_member = true;
    }
    return true;
  }
  bool end_object() override {
    names_.pop_back();
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override { return enter(); }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool enter() {
    ++depth_;
    if (depth_ > facts_.max_depth) {
      facts_.max_depth = depth_;
    }
    return true;
  }

  JsonFacts& facts_;
  std::vector<std::set<std::string>> names_;
  std::size_t depth_ = 0;
};

inline JsonFacts read_json_facts(std::string_view text) {
  JsonFacts facts;
  JsonFactsReader reader(facts);
  facts.well_formed = nlohmann::json::sax_parse(text.begin(), text.end(), &reader);
  return facts;
}

// Deep values are compared and re-written by recursion; keep those checks to
// depths any record has, so that the oracle itself cannot overflow the stack.
inline constexpr std::size_t kMaxCheckedDepth = 64;

// True iff the refusal `error` of `body` repeats a string value of the body
// that could be a secret (8 bytes or more): masking that value in the body
// changes the refusal exactly where the value stood. `refuse(text)` yields
// the refusal of another body, if any.
template <class Refuse>
bool repeats_a_value(std::string_view body, const std::string& error, const JsonFacts& facts,
                     Refuse refuse) {
  for (const auto& value : facts.string_values) {
    const std::size_t at = body.find(value);
    if (value.size() < 8 || at == std::string_view::npos ||
        error.find(value) == std::string::npos) {
      continue;
    }
    const std::string mask(value.size(), value.front() == 'x' ? 'y' : 'x');
    std::string masked_body(body);
    masked_body.replace(at, value.size(), mask);
    std::string masked_error = error;
    for (std::size_t i = 0; (i = masked_error.find(value, i)) != std::string::npos;) {
      masked_error.replace(i, value.size(), mask);
    }
    const std::optional<std::string> again = refuse(masked_body);
    if (again && *again == masked_error) {
      return true;
    }
  }
  return false;
}

}  // namespace vx::fuzz
