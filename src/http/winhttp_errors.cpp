/*
 * Turns a numeric error code from WinHTTP, Winsock or the system into a kind that callers can act
 * on and a text they can show. Both lookups go through one linear search of a constant table, so
 * the kind and the text of a code come from the same entry. A code without an entry still gets an
 * answer: the kind Transfer and its bare number. No state is kept between calls, so they may come
 * in any order.
 */
#include "http/winhttp_errors.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <iterator>

namespace vx::detail {
namespace {

using Kind = HttpError::Kind;

// Under Wine a failed TLS handshake or certificate check comes back as any
// of the secure-channel codes, and a stalled connection as 12002 or as
// Winsock's 10060: all of them are mapped by their meaning, not by which
// one a given system happens to send.
constexpr WinHttpErrorEntry kTable[] = {
    // WinHTTP's own codes.
    {ERROR_WINHTTP_OUT_OF_HANDLES, Kind::Setup, "out of handles"},
    {ERROR_WINHTTP_TIMEOUT, Kind::Timeout, "the operation timed out"},
    {ERROR_WINHTTP_INTERNAL_ERROR, Kind::Transfer, "internal error"},
    {ERROR_WINHTTP_INVALID_URL, Kind::Setup, "invalid url"},
    {ERROR_WINHTTP_UNRECOGNIZED_SCHEME, Kind::Setup, "unsupported scheme"},
    {ERROR_WINHTTP_NAME_NOT_RESOLVED, Kind::Connect, "the server name could not be resolved"},
    {ERROR_WINHTTP_INVALID_OPTION, Kind::Setup, "invalid option"},
    {ERROR_WINHTTP_OPTION_NOT_SETTABLE, Kind::Setup, "option not settable"},
    {ERROR_WINHTTP_SHUTDOWN, Kind::Cancelled, "the HTTP library is shutting down"},
    {ERROR_WINHTTP_LOGIN_FAILURE, Kind::Transfer, "login failure"},
    {ERROR_WINHTTP_OPERATION_CANCELLED, Kind::Cancelled, "the operation was cancelled"},
    {ERROR_WINHTTP_INCORRECT_HANDLE_TYPE, Kind::Setup, "incorrect handle type"},
    {ERROR_WINHTTP_INCORRECT_HANDLE_STATE, Kind::Transfer, "incorrect handle state"},
    {ERROR_WINHTTP_CANNOT_CONNECT, Kind::Connect, "could not connect to the server"},
    {ERROR_WINHTTP_CONNECTION_ERROR, Kind::Transfer, "the connection was reset or closed"},
    {ERROR_WINHTTP_RESEND_REQUEST, Kind::Transfer, "the request must be sent again"},
    {ERROR_WINHTTP_SECURE_CERT_DATE_INVALID, Kind::Tls, "the server certificate has expired"},
    {ERROR_WINHTTP_SECURE_CERT_CN_INVALID, Kind::Tls,
     "the server certificate does not match the host name"},
    {ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED, Kind::Tls, "the server asks for a client certificate"},
    {ERROR_WINHTTP_SECURE_INVALID_CA, Kind::Tls,
     "the server certificate is not issued by a trusted authority"},
    {ERROR_WINHTTP_SECURE_CERT_REV_FAILED, Kind::Tls,
     "the revocation of the server certificate could not be checked"},
    {ERROR_WINHTTP_CANNOT_CALL_BEFORE_OPEN, Kind::Setup, "call made before open"},
    {ERROR_WINHTTP_CANNOT_CALL_BEFORE_SEND, Kind::Setup, "call made before send"},
    {ERROR_WINHTTP_CANNOT_CALL_AFTER_SEND, Kind::Setup, "call made after send"},
    {ERROR_WINHTTP_CANNOT_CALL_AFTER_OPEN, Kind::Setup, "call made after open"},
    {ERROR_WINHTTP_HEADER_NOT_FOUND, Kind::Transfer, "header not found"},
    {ERROR_WINHTTP_INVALID_SERVER_RESPONSE, Kind::Transfer, "the server's response is invalid"},
    {ERROR_WINHTTP_INVALID_HEADER, Kind::Setup, "invalid header"},
    {ERROR_WINHTTP_INVALID_QUERY_REQUEST, Kind::Setup, "invalid header query"},
    {ERROR_WINHTTP_HEADER_ALREADY_EXISTS, Kind::Setup, "the header already exists"},
    {ERROR_WINHTTP_REDIRECT_FAILED, Kind::Transfer, "the redirect failed"},
    {ERROR_WINHTTP_SECURE_CHANNEL_ERROR, Kind::Tls, "TLS error"},
    {ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT, Kind::Connect, "the proxy script is invalid"},
    {ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT, Kind::Connect,
     "the proxy script could not be downloaded"},
    {ERROR_WINHTTP_SECURE_INVALID_CERT, Kind::Tls, "the server certificate is invalid"},
    {ERROR_WINHTTP_SECURE_CERT_REVOKED, Kind::Tls, "the server certificate has been revoked"},
    {ERROR_WINHTTP_NOT_INITIALIZED, Kind::Setup, "the HTTP library is not initialised"},
    {ERROR_WINHTTP_SECURE_FAILURE, Kind::Tls, "TLS failure"},
    {ERROR_WINHTTP_UNHANDLED_SCRIPT_TYPE, Kind::Connect, "unsupported proxy script type"},
    {ERROR_WINHTTP_SCRIPT_EXECUTION_ERROR, Kind::Connect, "the proxy script failed"},
    {ERROR_WINHTTP_AUTO_PROXY_SERVICE_ERROR, Kind::Connect, "the proxy service failed"},
    {ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE, Kind::Tls,
     "the server certificate is not meant for servers"},
    {ERROR_WINHTTP_AUTODETECTION_FAILED, Kind::Connect, "proxy detection failed"},
    {ERROR_WINHTTP_HEADER_COUNT_EXCEEDED, Kind::Transfer, "the response has too many headers"},
    {ERROR_WINHTTP_HEADER_SIZE_OVERFLOW, Kind::Transfer, "the response headers are too large"},
    {ERROR_WINHTTP_CHUNKED_ENCODING_HEADER_SIZE_OVERFLOW, Kind::Transfer,
     "a chunk header of the response is too large"},
    {ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW, Kind::Transfer, "the response is too large to drain"},
    {ERROR_WINHTTP_CLIENT_CERT_NO_PRIVATE_KEY, Kind::Tls,
     "the client certificate has no private key"},
    {ERROR_WINHTTP_CLIENT_CERT_NO_ACCESS_PRIVATE_KEY, Kind::Tls,
     "the client certificate's private key cannot be used"},
    {ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED_PROXY, Kind::Tls,
     "the proxy asks for a client certificate"},
    {ERROR_WINHTTP_SECURE_FAILURE_PROXY, Kind::Tls, "TLS failure with the proxy"},
    {ERROR_WINHTTP_RESERVED_189, Kind::Transfer, "reserved error"},
    {ERROR_WINHTTP_HTTP_PROTOCOL_MISMATCH, Kind::Transfer, "HTTP protocol mismatch"},
    // Winsock codes WinHTTP passes on.
    {WSAEACCES, Kind::Connect, "access to the network was denied"},
    {WSAEADDRINUSE, Kind::Connect, "the local address is in use"},
    {WSAEADDRNOTAVAIL, Kind::Connect, "the address is not available"},
    {WSAENETDOWN, Kind::Connect, "the network is down"},
    {WSAENETUNREACH, Kind::Connect, "the network is unreachable"},
    {WSAENETRESET, Kind::Transfer, "the network dropped the connection"},
    {WSAECONNABORTED, Kind::Transfer, "the connection was aborted"},
    {WSAECONNRESET, Kind::Transfer, "the connection was reset by the server"},
    {WSAENOBUFS, Kind::Transfer, "no buffer space"},
    {WSAENOTCONN, Kind::Transfer, "the socket is not connected"},
    {WSAESHUTDOWN, Kind::Transfer, "the connection was shut down"},
    {WSAETIMEDOUT, Kind::Timeout, "the connection timed out"},
    {WSAECONNREFUSED, Kind::Connect, "the connection was refused"},
    {WSAEHOSTDOWN, Kind::Connect, "the host is down"},
    {WSAEHOSTUNREACH, Kind::Connect, "the host is unreachable"},
    {WSAHOST_NOT_FOUND, Kind::Connect, "the host was not found"},
    {WSATRY_AGAIN, Kind::Connect, "the host name could not be resolved for now"},
    {WSANO_RECOVERY, Kind::Connect, "name resolution failed"},
    {WSANO_DATA, Kind::Connect, "the host name has no address"},
    // System codes WinHTTP passes on.
    {ERROR_NOT_ENOUGH_MEMORY, Kind::Transfer, "out of memory"},
    {ERROR_OPERATION_ABORTED, Kind::Cancelled, "the operation was aborted"},
};

// Scans the table from the front and returns a pointer into it, which stays valid for the whole
// run because the table is static. Null means that the code has no entry, as with 0, and the
// callers below must test for it. The order of the entries does not matter while each code stands
// once; if one were entered twice, the first entry would win and the second would never be found.
const WinHttpErrorEntry* find(std::uint32_t code) {
  const auto found = std::find_if(std::begin(kTable), std::end(kTable),
                                  [code](const WinHttpErrorEntry& e) { return e.code == code; });
  // The test against the end must come before the dereference, since the end iterator refers to no
  // entry.
  return found == std::end(kTable) ? nullptr : &*found;
}

}  // namespace

// The span refers to the static table and copies nothing, so it stays valid for the whole run, as
// do the texts, which are views of string literals. Its length follows the table, so a new entry
// shows up here without further change.
std::span<const WinHttpErrorEntry> winhttp_error_table() {
  return kTable;
}

// A refused connection (10061) gives Connect, a reset one (10054) gives Transfer, and 12002 and
// 10060 both give Timeout. Because of the fallback, a code missing from the table is never taken
// for a timeout, a TLS problem or a cancellation; one that means any of these needs an entry of
// its own.
HttpError::Kind winhttp_error_kind(std::uint32_t code) {
  const auto* entry = find(code);
  return entry != nullptr ? entry->kind : Kind::Transfer;
}

// The number is part of the text in both cases, so a message can be traced to its code whatever
// the wording. 12002 gives "the operation timed out (WinHTTP error 12002)", and 99999, which has
// no entry, gives "WinHTTP error 99999". Winsock and system codes get the same prefix: 10061 reads
// "the connection was refused (WinHTTP error 10061)".
std::string winhttp_error_text(std::uint32_t code) {
  const std::string number = "WinHTTP error " + std::to_string(code);
  const auto* entry = find(code);
  // The entry's text is a string_view, so it is made a string before the rest is appended.
  return entry != nullptr ? std::string(entry->text) + " (" + number + ")" : number;
}

}  // namespace vx::detail
