// A uniform random source (retry jitter), injectable for tests.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <random>

namespace vx {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // 64 uniformly distributed random bits. Any thread.
  virtual std::uint64_t next_u64() = 0;

  // Uniform in [0, 1), from the top 53 bits of next_u64().
  double next_unit() { return static_cast<double>(next_u64() >> 11) * 0x1.0p-53; }
};

// A std::mt19937_64 seeded from std::random_device.
class SystemRandom final : public RandomSource {
 public:
  SystemRandom();
  std::uint64_t next_u64() override;

 private:
  std::mutex mutex_;
  std::mt19937_64 engine_;
};

}  // namespace vx
