/*
 * Decides, from times passed in, when an exchange has broken its connect limit, its total limit or
 * the low-speed rule. That rule sums the moved bytes in slots numbered from since_, which
 * set_held() shifts forward so that held time does not count. check() reports a breach, and
 * next_check() says when asking again can matter.
 */
#include "http/transfer_limits.h"

#include <algorithm>

namespace vx::detail {

TransferLimits::TransferLimits(const HttpClientOptions& options,
                               const std::optional<LowSpeedLimit>& low_speed, TimePoint start)
    : low_speed_(low_speed), since_(start) {
  if (options.connect_timeout) {
    connect_limit_ = *options.connect_timeout;
    connect_deadline_ = start + connect_limit_;
  }
  if (low_speed_) {
    // At least one clock tick, since slot_of() divides by this. A window of 30 s gives slots of 3
    // s.
    slot_ = std::max<Clock::duration>(
        std::chrono::duration_cast<Clock::duration>(low_speed_->window) / kSlotsPerWindow,
        Clock::duration(1));
  } else {
    total_limit_ = options.total_timeout;
    total_deadline_ = start + total_limit_;
  }
}

// Needs the low-speed rule, as slot_ stays zero without it. With 3 s slots, 7 s after since_ falls
// in slot 2.
std::int64_t TransferLimits::slot_of(TimePoint time) const {
  return static_cast<std::int64_t>((time - since_) / slot_);
}

void TransferLimits::moved(std::uint64_t bytes, TimePoint now) {
  if (!low_speed_ || held_ || bytes == 0) {
    return;
  }
  const std::int64_t index = slot_of(now);
  if (!slots_.empty() && slots_.back().index == index) {
    slots_.back().bytes += bytes;
  } else {
    slots_.push_back({index, bytes});
  }
  // The slot for `index` is at the back, so the loop stops there at the latest and the deque never
  // runs empty. At index 25, slots below 15 go.
  while (slots_.front().index < index - kSlotsPerWindow) {
    slots_.pop_front();
  }
}

void TransferLimits::set_held(bool held, TimePoint now) {
  if (held == held_) {
    return;
  }
  held_ = held;
  if (held) {
    held_at_ = now;
  } else {
    // With since_ at 0 s and a hold from 4 s to 9 s, since_ becomes 5 s: the rule has again run
    // for 4 s, and slot numbers carry on where they stopped.
    since_ += now - held_at_;  // the rule's clock stood still meanwhile
  }
}

std::optional<TransferLimits::Breach> TransferLimits::check(TimePoint now) {
  if (!connected_ && connect_deadline_ && now >= *connect_deadline_) {
    return Breach{HttpError::Kind::Connect,
                  "no connection within " + std::to_string(connect_limit_.count()) + " ms"};
  }
  if (total_deadline_ && now >= *total_deadline_) {
    return Breach{HttpError::Kind::Timeout,
                  "the time limit of " + std::to_string(total_limit_.count()) + " ms was reached"};
  }
  if (!low_speed_ || held_ || now - since_ < low_speed_->window) {
    return std::nullopt;
  }
  // Ten full slots and the current, partly filled one are summed, so slightly more than the window
  // may count in the transfer's favour.
  const std::int64_t oldest = slot_of(now) - kSlotsPerWindow;
  std::uint64_t bytes = 0;
  for (const auto& slot : slots_) {
    if (slot.index >= oldest) {
      bytes += slot.bytes;
    }
  }
  const auto needed = static_cast<std::uint64_t>(low_speed_->bytes_per_second) *
                      static_cast<std::uint64_t>(low_speed_->window.count());
  if (bytes >= needed) {
    return std::nullopt;
  }
  return Breach{HttpError::Kind::Timeout, "fewer than " +
                                              std::to_string(low_speed_->bytes_per_second) +
                                              " bytes per second moved over " +
                                              std::to_string(low_speed_->window.count()) + " s"};
}

TransferLimits::TimePoint TransferLimits::next_check(TimePoint now) const {
  TimePoint next = TimePoint::max();
  if (!connected_ && connect_deadline_) {
    next = std::min(next, *connect_deadline_);
  }
  if (total_deadline_) {
    next = std::min(next, *total_deadline_);
  }
  if (low_speed_ && !held_) {
    const TimePoint window_full =
        since_ + std::chrono::duration_cast<Clock::duration>(low_speed_->window);
    // The sum can shrink only when a slot boundary passes, and no verdict falls before the first
    // window is full. At 7 s into a 30 s window the boundary is 9 s, so the answer is 30 s.
    const TimePoint next_slot = since_ + (slot_of(now) + 1) * slot_;
    next = std::min(next, std::max(window_full, next_slot));
  }
  return next;
}

}  // namespace vx::detail
