// Fault rules set by tests: for a method and path prefix, the next N requests
// are delayed, dropped, answered with a given status and body, have their
// body cut off, or move their bodies at a fixed rate.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "json_body.h"
#include "outcome.h"

namespace vx::devserver {

struct FaultRule {
  std::string method;  // empty: every method
  std::string path_prefix;
  std::int64_t times = 1;
  int status = 0;  // 0: the real handler answers
  std::string body;
  std::string content_type = "application/json";
  std::int64_t delay_ms = 0;
  std::int64_t cut_body_after = -1;  // -1: no cut
  bool drop_connection = false;
  std::int64_t bytes_per_sec = 0;  // 0: bodies move as fast as they can
};

Outcome<FaultRule> fault_rule_from_json(const json& object);
json fault_rule_json(const FaultRule& rule);

class FaultTable {
 public:
  void add(FaultRule rule);
  void clear();
  std::vector<FaultRule> list() const;
  // The first rule that matches, with one use taken from it (rules used up
  // are dropped); nothing when none matches.
  std::optional<FaultRule> take(const std::string& method, const std::string& path);

 private:
  mutable std::mutex mutex_;
  std::vector<FaultRule> rules_;
};

}  // namespace vx::devserver
