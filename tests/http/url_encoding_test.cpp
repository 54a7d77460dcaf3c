#include "http/url_encoding.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(UrlEncoding, FormEncodingEscapesEverythingButTheSafeSet) {
  EXPECT_EQ(form_encode("1970-01-01T00:00:00Z"), "1970-01-01T00%3A00%3A00Z");
  EXPECT_EQ(form_encode("a b+c&d=e/f"), "a+b%2Bc%26d%3De%2Ff");
  EXPECT_EQ(form_encode("*-._~"), "*-._%7E");
  EXPECT_EQ(form_encode("\xC3\xA9"), "%C3%A9");
}

TEST(UrlEncoding, PathSegmentsCannotLeaveTheirPlace) {
  struct Case {
    const char* id;
    const char* encoded;
  };
  const Case cases[] = {
      {"0b8f2c1e-7a8d-4c7e-9f00-1b2c3d4e5f60", "0b8f2c1e-7a8d-4c7e-9f00-1b2c3d4e5f60"},
      {"file_01.txt~", "file_01.txt~"},
      {"../../auth/refresh", "..%2F..%2Fauth%2Frefresh"},
      {"..", "%2E%2E"},
      {".", "%2E"},
      {"a?b#c", "a%3Fb%23c"},
      {"a b%2F", "a%20b%252F"},
      {"x\r\ny", "x%0D%0Ay"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode_path_segment(c.id), c.encoded) << c.id;
  }
}

}  // namespace
}  // namespace vx
