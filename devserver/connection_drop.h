// Ending a connection without an answer, for the drop fault.
#pragma once

namespace httplib {
struct Request;
}

namespace vx::devserver {

// Shuts down the socket the request arrived on (found by its two ports), so
// the client sees the connection end with no response. True iff found.
bool drop_connection(const httplib::Request& request);

}  // namespace vx::devserver
