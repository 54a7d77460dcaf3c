// Every code WinHTTP can report, its own and the Winsock ones it passes on,
// has a deliberate kind; the ones Wine sends for TLS failures and stalls
// land where they belong.
#include "http/winhttp_errors.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <winhttp.h>

#include <set>

namespace vx::detail {
namespace {

using Kind = HttpError::Kind;

TEST(WinHttpErrors, EveryWinHttpCodeIsInTheTableOnce) {
  std::set<std::uint32_t> seen;
  for (const auto& entry : winhttp_error_table()) {
    EXPECT_TRUE(seen.insert(entry.code).second) << entry.code;
    EXPECT_FALSE(entry.text.empty()) << entry.code;
  }
  // The codes winhttp.h defines.
  for (std::uint32_t code :
       {12001, 12002, 12004, 12005, 12006, 12007, 12009, 12011, 12012, 12015, 12017,
        12018, 12019, 12029, 12030, 12032, 12037, 12038, 12044, 12045, 12057, 12100,
        12101, 12102, 12103, 12150, 12152, 12153, 12154, 12155, 12156, 12157, 12166,
        12167, 12169, 12170, 12172, 12175, 12176, 12177, 12178, 12179, 12180, 12181,
        12182, 12183, 12184, 12185, 12186, 12187, 12188, 12189, 12190}) {
    EXPECT_EQ(seen.count(code), 1u) << code;
  }
}

TEST(WinHttpErrors, CodesMapToTheirKinds) {
  struct Case {
    std::uint32_t code;
    Kind kind;
  };
  const Case cases[] = {
      {ERROR_WINHTTP_CANNOT_CONNECT, Kind::Connect},
      {ERROR_WINHTTP_NAME_NOT_RESOLVED, Kind::Connect},
      {WSAECONNREFUSED, Kind::Connect},
      {WSAHOST_NOT_FOUND, Kind::Connect},
      {WSAENETUNREACH, Kind::Connect},
      {ERROR_WINHTTP_TIMEOUT, Kind::Timeout},
      {WSAETIMEDOUT, Kind::Timeout},
      // What Wine answers for a failed handshake or certificate check.
      {ERROR_WINHTTP_SECURE_CHANNEL_ERROR, Kind::Tls},
      {ERROR_WINHTTP_SECURE_FAILURE, Kind::Tls},
      {ERROR_WINHTTP_SECURE_INVALID_CA, Kind::Tls},
      {ERROR_WINHTTP_SECURE_CERT_CN_INVALID, Kind::Tls},
      {ERROR_WINHTTP_SECURE_CERT_DATE_INVALID, Kind::Tls},
      {ERROR_WINHTTP_SECURE_CERT_REVOKED, Kind::Tls},
      {ERROR_WINHTTP_CONNECTION_ERROR, Kind::Transfer},
      {WSAECONNRESET, Kind::Transfer},
      {ERROR_WINHTTP_INVALID_SERVER_RESPONSE, Kind::Transfer},
      {ERROR_WINHTTP_OPERATION_CANCELLED, Kind::Cancelled},
      {ERROR_WINHTTP_SHUTDOWN, Kind::Cancelled},
      {ERROR_WINHTTP_INVALID_URL, Kind::Setup},
      {ERROR_WINHTTP_UNRECOGNIZED_SCHEME, Kind::Setup},
      {ERROR_WINHTTP_INVALID_HEADER, Kind::Setup},
      {999'999, Kind::Transfer},  // unknown
  };
  for (const auto& c : cases) {
    EXPECT_EQ(winhttp_error_kind(c.code), c.kind) << c.code;
  }
}

TEST(WinHttpErrors, TextsNameTheCode) {
  EXPECT_EQ(winhttp_error_text(ERROR_WINHTTP_CANNOT_CONNECT),
            "could not connect to the server (WinHTTP error 12029)");
  EXPECT_EQ(winhttp_error_text(999'999), "WinHTTP error 999999");
}

}  // namespace
}  // namespace vx::detail
