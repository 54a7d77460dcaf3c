#include "main/command_line.h"

#include <algorithm>

namespace vx {

bool wants_unregister(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--unregister") != args.end();
}

}  // namespace vx
