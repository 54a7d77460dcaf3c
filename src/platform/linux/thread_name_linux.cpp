/*
 * Names the calling thread, cutting to 15 bytes since Linux allows 16 with the terminating zero.
 */
#include <pthread.h>

#include <algorithm>
#include <string>

#include "platform/thread_name.h"

namespace vx::platform {

void set_thread_name(std::string_view name) {
  const std::string kept(name.substr(0, std::min<std::size_t>(name.size(), 15)));
  (void)pthread_setname_np(pthread_self(), kept.c_str());  // best effort
}

}  // namespace vx::platform
