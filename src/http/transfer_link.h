// Internal: the awaiting side of a Transfer. Dropping the link (with the
// response, or when the awaiting task is cancelled or dropped) removes a
// transfer that has not ended yet.
#pragma once

#include <memory>

#include "http/curl_driver.h"
#include "http/transfer.h"

namespace vx::detail {

class TransferLink {
 public:
  TransferLink(std::shared_ptr<CurlDriver> driver, std::shared_ptr<Transfer> transfer,
               Receiver<TransferEvent> events)
      : driver_(std::move(driver)), transfer_(std::move(transfer)), events_(std::move(events)) {}
  ~TransferLink() {
    if (!ended_) {
      driver_->remove(transfer_);
    }
  }
  TransferLink(const TransferLink&) = delete;
  TransferLink& operator=(const TransferLink&) = delete;

  // The next event; an EndEvent once the transfer is over (also when the
  // runtime stopped). REQUIRES: one call at a time.
  Task<TransferEvent> next_event();
  void ask_for_chunk() { driver_->grant_chunk(transfer_); }
  bool ended() const { return ended_; }

 private:
  std::shared_ptr<CurlDriver> driver_;
  std::shared_ptr<Transfer> transfer_;
  Receiver<TransferEvent> events_;
  bool ended_ = false;
};

}  // namespace vx::detail
