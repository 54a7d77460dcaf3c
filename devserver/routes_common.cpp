/*
 * Gives routes their request body as a JSON object, checking the media type before any parsing.
 */
#include <httplib.h>

#include <algorithm>
#include <cctype>

#include "routes.h"

namespace vx::devserver {

Outcome<json> json_request(const Call& call) {
  std::string type = call.header("Content-Type");
  // Parameters are dropped, then spaces and case: "Application/JSON; charset=utf-8" compares as
  // "application/json". Without a ';' the whole value is kept.
  type = type.substr(0, type.find(';'));
  type.erase(std::remove_if(type.begin(), type.end(),
                            [](unsigned char c) { return std::isspace(c) != 0; }),
             type.end());
  std::transform(type.begin(), type.end(), type.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (type != "application/json") {
    return Outcome<json>::refused("Content-Type must be application/json");
  }
  return parse_json_object(call.body);
}

}  // namespace vx::devserver
