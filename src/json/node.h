// Private to src/json: the parser's value type behind json::Value.
#pragma once

#include <nlohmann/json.hpp>

#include "json/document.h"

namespace vx::json::detail {

using Node = nlohmann::json;

struct Access {
  static const Node& node(Value value) { return *static_cast<const Node*>(value.node_); }
  static Value view(const Node& node) { return Value(&node); }
};

}  // namespace vx::json::detail
