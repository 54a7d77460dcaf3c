/*
 * Turns JSON into checked fault rules and hands them out to matching requests.
 * fault_rule_from_json fills in defaults and refuses bad values, so a rule it returns has at least
 * one use. FaultTable keeps the rules in the order they were added, and take() uses them up; a
 * mutex guards the list in each of its methods.
 */
#include "faults.h"

namespace vx::devserver {

Outcome<FaultRule> fault_rule_from_json(const json& object) {
  Members m(object);
  FaultRule rule;
  rule.method = m.optional_text("method").value_or("");
  rule.path_prefix = m.text("path_prefix");
  rule.times = m.optional_count("times").value_or(1);
  const auto status = m.optional_count("status").value_or(0);
  rule.body = m.optional_text("body").value_or("");
  rule.content_type = m.optional_text("content_type").value_or("application/json");
  rule.delay_ms = m.optional_count("delay_ms").value_or(0);
  rule.drop_connection = m.flag("drop_connection", false);
  rule.bytes_per_sec = m.optional_count("bytes_per_sec").value_or(0);
  // Read by hand because -1 is a legal value here. An explicit null is not an integer and is
  // refused, while a missing member keeps the default of -1.
  if (const auto it = object.find("cut_body_after"); it != object.end()) {
    if (!it->is_number_integer() || it->get<std::int64_t>() < -1) {
      return Outcome<FaultRule>::refused("cut_body_after must be -1 or a byte count");
    }
    rule.cut_body_after = it->get<std::int64_t>();
  }
  if (!m.ok())
    return Outcome<FaultRule>::refused(m.error());
  if (rule.path_prefix.empty() || rule.path_prefix[0] != '/') {
    return Outcome<FaultRule>::refused("path_prefix must start with \"/\"");
  }
  if (rule.times < 1)
    return Outcome<FaultRule>::refused("times must be at least 1");
  // status stays 64 bits wide until this range check has passed, so the later cast to int cannot
  // change it.
  if (status != 0 && (status < 200 || status > 599)) {
    return Outcome<FaultRule>::refused("status must be 0 or 200..599");
  }
  if (rule.delay_ms > 600000)
    return Outcome<FaultRule>::refused("delay_ms is at most 600000");
  rule.status = static_cast<int>(status);
  return rule;
}

json fault_rule_json(const FaultRule& rule) {
  return json{{"method", rule.method},
              {"path_prefix", rule.path_prefix},
              {"times", rule.times},
              {"status", rule.status},
              {"body", rule.body},
              {"content_type", rule.content_type},
              {"delay_ms", rule.delay_ms},
              {"cut_body_after", rule.cut_body_after},
              {"drop_connection", rule.drop_connection},
              {"bytes_per_sec", rule.bytes_per_sec}};
}

void FaultTable::add(FaultRule rule) {
  std::lock_guard<std::mutex> lock(mutex_);
  rules_.push_back(std::move(rule));
}

void FaultTable::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  rules_.clear();
}

std::vector<FaultRule> FaultTable::list() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rules_;
}

std::optional<FaultRule> FaultTable::take(const std::string& method, const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = rules_.begin(); it != rules_.end(); ++it) {
    // rfind with position 0 tests only the start of the path. The prefix is plain text, not whole
    // segments: "/api/v1" also matches "/api/v10".
    if ((it->method.empty() || it->method == method) && path.rfind(it->path_prefix, 0) == 0) {
      // Copied before the count drops, so the caller's times includes this use. A rule with times
      // 1 is returned with 1 and erased.
      FaultRule taken = *it;
      if (--it->times == 0)
        rules_.erase(it);
      return taken;
    }
  }
  return std::nullopt;
}

}  // namespace vx::devserver
