// Strict decoding of the service's envelope and records.
#include "api/records.h"

#include <gtest/gtest.h>

#include "api/envelope.h"

namespace vx {
namespace {

constexpr const char* kFile =
    R"({"id":"f1","file_name":"docs/a.txt","file_size":12,"file_type":"text/plain",)"
    R"("checksum":"abc","updated_at":"2024-05-01T10:00:00Z"})";

// Splices `file` unescaped into the `changed` array, so a test can put a malformed record, such as
// one with two `id` members, inside an otherwise good envelope.
std::string delta_with(const std::string& file) {
  return R"({"success":true,"data":{"changed":[)" + file +
         R"(],"deleted_ids":["x"],"cursor":"c2"}})";
}

TEST(Records, ADeltaEnvelopeDecodesWithEveryMember) {
  auto envelope = decode_envelope_text<DeltaResponse>(delta_with(kFile));
  ASSERT_TRUE(envelope.ok()) << envelope.error();
  EXPECT_TRUE(envelope->success);
  ASSERT_TRUE(envelope->data.has_value());
  const RemoteFile expected{"f1", "docs/a.txt", 12, "text/plain", "abc", "2024-05-01T10:00:00Z"};
  EXPECT_EQ(envelope->data->changed, std::vector<RemoteFile>{expected});
  EXPECT_EQ(envelope->data->deleted_ids, std::vector<std::string>{"x"});
  EXPECT_EQ(envelope->data->cursor, "c2");
}

TEST(Records, ChecksumMissingOrNullDecodesAsAbsent) {
  // The two records differ only in `checksum`: the first leaves it out, the second sends null.
  // Both must read as nullopt, not as an empty string.
  const std::string variants[] = {
      R"({"id":"f","file_name":"n","file_size":0,"file_type":"t","updated_at":"u"})",
      R"({"id":"f","file_name":"n","file_size":0,"file_type":"t","checksum":null,"updated_at":"u"})",
  };
  for (const auto& file : variants) {
    auto envelope = decode_envelope_text<DeltaResponse>(delta_with(file));
    ASSERT_TRUE(envelope.ok()) << envelope.error();
    EXPECT_EQ(envelope->data->changed.at(0).checksum, std::nullopt);
  }
}

TEST(Records, UndecodableBodies) {
  struct Case {
    // Printed on failure, since the loop checks only that decoding failed and not which error came
    // back.
    const char* why;
    std::string body;
  };
  // Numbers are judged by how they are written as well as by value: 12.0 and 1e3 are whole but are
  // refused, and 9223372036854775808 is 2^63, one more than a signed 64-bit integer can hold. A
  // repeated member is refused even when both values agree, as in the doubled `success`.
  const Case cases[] = {
      {"not JSON", "<html>oops</html>"},
      {"empty", ""},
      {"trailing data", R"({"success":true} {})"},
      {"trailing garbage", R"({"success":true}x)"},
      {"no success", R"({"data":null})"},
      {"success of another type", R"({"success":"yes"})"},
      {"duplicate member", R"({"success":true,"success":true})"},
      {"duplicate member inside data",
       delta_with(R"({"id":"f","id":"g","file_name":"n","file_size":1,"file_type":"t",)"
                  R"("updated_at":"u"})")},
      {"changed missing", R"({"success":true,"data":{"deleted_ids":[],"cursor":"c"}})"},
      {"deleted_ids missing", R"({"success":true,"data":{"changed":[],"cursor":"c"}})"},
      {"cursor of another type",
       R"({"success":true,"data":{"changed":[],"deleted_ids":[],"cursor":1}})"},
      {"file_size with a fraction",
       delta_with(
           R"({"id":"f","file_name":"n","file_size":12.0,"file_type":"t","updated_at":"u"})")},
      {"file_size with an exponent",
       delta_with(
           R"({"id":"f","file_name":"n","file_size":1e3,"file_type":"t","updated_at":"u"})")},
      {"file_size beyond 64 bits signed",
       delta_with(R"({"id":"f","file_name":"n","file_size":9223372036854775808,"file_type":"t",)"
                  R"("updated_at":"u"})")},
      {"file_size as text",
       delta_with(
           R"({"id":"f","file_name":"n","file_size":"12","file_type":"t","updated_at":"u"})")},
      {"checksum of another type",
       delta_with(R"({"id":"f","file_name":"n","file_size":1,"file_type":"t","checksum":5,)"
                  R"("updated_at":"u"})")},
      {"error of another type", R"({"success":false,"error":42})"},
      {"invalid UTF-8", "{\"success\":true,\"error\":\"\xFF\"}"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(decode_envelope_text<DeltaResponse>(c.body).ok()) << c.why;
  }
}

TEST(Records, EnvelopesWithoutDataAndUnknownMembers) {
  // A false `success` is still a decoded envelope: ok() tells whether the body could be read, not
  // whether the service granted the request.
  auto no_data = decode_envelope_text<DeltaResponse>(R"({"success":false,"error":"boom"})");
  ASSERT_TRUE(no_data.ok());
  EXPECT_FALSE(no_data->data.has_value());
  EXPECT_EQ(no_data->error, "boom");

  // Null counts as absent for `data` and `error`, and blanks around the object are allowed.
  auto nulls = decode_envelope_text<UploadInit>(R"( {"success":true,"data":null,"error":null} )");
  ASSERT_TRUE(nulls.ok());
  EXPECT_FALSE(nulls->data.has_value());
  EXPECT_FALSE(nulls->error.has_value());

  // Unknown members are skipped at both levels, `meta` beside `data` and `x` inside it. The empty
  // `upload_url` is a present string and so is kept.
  auto extra = decode_envelope_text<UploadInit>(
      R"({"success":true,"meta":{"a":[1,2]},"data":{"file_id":"i","upload_url":"","x":1}})");
  ASSERT_TRUE(extra.ok());
  EXPECT_EQ(extra->data, (UploadInit{"i", ""}));
}

// The sign is not checked in decoding, so -1 passes while 2^63 fails; a caller that needs a size
// of zero or more has to check for itself.
TEST(Records, NegativeSizesAreStillSigned64Bit) {
  auto envelope = decode_envelope_text<DeltaResponse>(
      delta_with(R"({"id":"f","file_name":"n","file_size":-1,"file_type":"t","updated_at":"u"})"));
  ASSERT_TRUE(envelope.ok());
  EXPECT_EQ(envelope->data->changed.at(0).file_size, -1);
}

TEST(Records, TokensNeverShowInTheDebugRendering) {
  // Both tokens contain the same marker, so one search covers the two fields.
  const AuthTokens tokens{"access-SECRET", "refresh-SECRET"};
  EXPECT_EQ(tokens.debug().find("SECRET"), std::string::npos);
}

}  // namespace
}  // namespace vx
