/*
 * Seeds the engine from four device draws; a mutex guards later draws, which change its state.
 */
#include "runtime/random_source.h"

namespace vx {

SystemRandom::SystemRandom() {
  std::random_device device;
  std::seed_seq seed{device(), device(), device(), device()};
  engine_.seed(seed);
}

std::uint64_t SystemRandom::next_u64() {
  std::lock_guard lock(mutex_);
  return engine_();
}

}  // namespace vx
