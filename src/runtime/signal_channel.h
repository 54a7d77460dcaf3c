// Internal: the channel type the runtime's signals are built on. It carries
// a bool because Asio 1.22 cannot instantiate a channel of
// void(error_code) (its channel traits are ambiguous for that signature).
#pragma once

#include <asio/experimental/concurrent_channel.hpp>

namespace vx::detail {

using SignalChannel = asio::experimental::concurrent_channel<void(asio::error_code, bool)>;

}  // namespace vx::detail
