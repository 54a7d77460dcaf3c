// Internal: the time limits of one exchange, for a driver whose library
// does not keep them itself (WinHTTP under Wine ignores its time-outs). The
// time is passed in, so the rules can be checked without waiting for them.
//
// The limits: the connect limit until the request is on its way; then the
// client's total limit, or, when the request sets one, the low-speed rule
// that replaces it (fewer than the given bytes per second, either way, on
// average over the window). A body the reader holds back is never slow.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "http/http_client.h"
#include "http/http_error.h"
#include "http/http_request.h"

namespace vx::detail {

class TransferLimits {
 public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;

  struct Breach {
    HttpError::Kind kind;
    std::string detail;
  };

  TransferLimits(const HttpClientOptions& options, const std::optional<LowSpeedLimit>& low_speed,
                 TimePoint start);

  // The connection is made and the request is on its way.
  void connected() { connected_ = true; }
  // `bytes` of a body moved, either way, at `now`.
  void moved(std::uint64_t bytes, TimePoint now);
  // The reader holds the body back (true) or takes it again (false); the
  // low-speed rule's clock stands still meanwhile.
  void set_held(bool held, TimePoint now);

  // The limit that has run out by `now`, if any.
  std::optional<Breach> check(TimePoint now);
  // The next moment after `now` at which check() may find a limit run out;
  // TimePoint::max() when none can.
  TimePoint next_check(TimePoint now) const;

 private:
  // The low-speed rule counts bytes in slots of a tenth of its window.
  static constexpr int kSlotsPerWindow = 10;
  struct Slot {
    std::int64_t index;
    std::uint64_t bytes;
  };
  std::int64_t slot_of(TimePoint time) const;

  std::optional<TimePoint> connect_deadline_;
  std::optional<TimePoint> total_deadline_;
  std::chrono::milliseconds connect_limit_{};
  std::chrono::milliseconds total_limit_{};
  std::optional<LowSpeedLimit> low_speed_;
  bool connected_ = false;
  bool held_ = false;
  // The start of the low-speed rule's count, moved on by the time the body
  // was held back: slots are counted in the time the rule ran.
  TimePoint since_;
  TimePoint held_at_;
  Clock::duration slot_{};  // a tenth of the low-speed window
  std::deque<Slot> slots_;  // bytes per slot, oldest first, the last window only
};

}  // namespace vx::detail
