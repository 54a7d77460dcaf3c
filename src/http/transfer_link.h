// Internal: the awaiting side of a Transfer. Dropping the link (with the
// response, or when the awaiting task is cancelled or dropped) removes a
// transfer that has not ended yet.
#pragma once

#include <memory>

#include "http/http_driver.h"
#include "http/transfer.h"

namespace vx::detail {

class TransferLink {
 public:
  TransferLink(std::shared_ptr<HttpDriver> driver, std::shared_ptr<Transfer> transfer,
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
  // Called for each body piece the reader took. The driver starts with room
  // for a window of pieces; taken ones are replaced half a window at a
  // time, since each grant wakes the driver's thread.
  void took_piece() {
    if (++taken_ == kBodyReadAhead / 2) {
      driver_->grant_chunks(transfer_, taken_);
      taken_ = 0;
    }
  }
  void recycle(std::string piece) { transfer_->recycle(std::move(piece)); }
  bool ended() const { return ended_; }

 private:
  std::shared_ptr<HttpDriver> driver_;
  std::shared_ptr<Transfer> transfer_;
  Receiver<TransferEvent> events_;
  bool ended_ = false;
  int taken_ = 0;  // pieces taken since the last grant
};

}  // namespace vx::detail
