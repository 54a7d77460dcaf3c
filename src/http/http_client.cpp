/*
 * Sends a request and waits for the first event of its transfer. The URL is checked, a channel is
 * made, and the driver gets the sending end while a TransferLink keeps the receiving end. A head
 * event turns into an HttpResponse that takes over the link, through which the body is read later;
 * an end event at this point becomes an error.
 */
#include "http/http_client.h"

#include "http/http_driver.h"
#include "http/transfer_link.h"

namespace vx {
namespace detail {

Task<TransferEvent> TransferLink::next_event() {
  // Once the end was seen, further calls give a plain end without touching the channel, so a
  // failure is reported just once.
  if (ended_) {
    co_return EndEvent{};
  }
  auto event = co_await events_.receive();
  // The channel closed without an end event, which is treated as a cancellation.
  if (!event) {
    ended_ = true;
    co_return EndEvent{HttpError(HttpError::Kind::Cancelled, "the runtime has stopped")};
  }
  if (std::holds_alternative<EndEvent>(*event)) {
    ended_ = true;
  }
  co_return std::move(*event);
}

namespace {

Task<Result<HttpResponse, HttpError>> send_on(std::shared_ptr<HttpDriver> driver,
                                              HttpRequest request) {
  auto url = check_request(request);
  if (!url) {
    co_return err(std::move(url).error());
  }
  auto [sender, receiver] = make_channel<TransferEvent>(driver->runtime(), kTransferEventCapacity);
  auto transfer = driver->begin(std::move(request), std::move(url).value(), std::move(sender));
  if (!transfer) {
    co_return err(std::move(transfer).error());
  }
  // Owned by this frame until the head arrives: a cancelled or dropped
  // wait destroys it, which removes the transfer.
  auto link =
      std::make_shared<TransferLink>(driver, std::move(transfer).value(), std::move(receiver));
  auto event = co_await link->next_event();
  if (auto* head = std::get_if<HeadEvent>(&event)) {
    co_return HttpResponse(head->status, std::move(head->headers), std::move(link));
  }
  if (auto* end = std::get_if<EndEvent>(&event); end && end->failure) {
    co_return err(std::move(*end->failure));
  }
  // Reached when the transfer ended without a failure but also without a head.
  co_return err(HttpError(HttpError::Kind::Transfer, "the response ended before its status line"));
}

}  // namespace

Result<std::shared_ptr<HttpDriver>, HttpError> HttpDriver::start(const RuntimeHandle& runtime,
                                                                 HttpClientOptions options) {
  // open() is virtual and can fail, so it runs on the finished object rather than in a
  // constructor.
  auto driver = make_driver(runtime, std::move(options));
  VX_TRY(driver->open());
  return driver;
}

}  // namespace detail

Result<HttpClient, HttpError> HttpClient::create(const RuntimeHandle& runtime,
                                                 HttpClientOptions options) {
  auto driver = detail::HttpDriver::start(runtime, std::move(options));
  if (!driver) {
    return err(std::move(driver).error());
  }
  return HttpClient(std::move(driver).value());
}

Task<Result<HttpResponse, HttpError>> HttpClient::send(HttpRequest request) const {
  // The coroutine gets its own copy of the driver pointer, so the driver outlives this client if
  // the client goes away during the wait.
  return detail::send_on(driver_, std::move(request));
}

}  // namespace vx
