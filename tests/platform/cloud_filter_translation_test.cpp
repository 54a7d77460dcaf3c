// The pure layers between the platform's callback structures and our
// request and answer types, on every OS.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "platform/cloud_filter/cloud_filter_decode.h"
#include "platform/cloud_filter/cloud_filter_encode.h"
#include "text/path_text.h"

namespace vx::platform::cf {
namespace {

// UTF-16 text literal as the platform's characters.
CfString wide(std::u16string_view text) {
  // Copies code unit by code unit, so a surrogate pair stays two units and nothing is converted.
  return CfString(text.begin(), text.end());
}

// A callback's information with distinctive keys, as the platform fills it.
struct CallbackInfo {
  CfString volume = wide(u"C:");
  CfString path = wide(u"\\Users\\ada\\Vellumox\\notes\\a.txt");
  std::vector<std::uint8_t> identity;
  CF_CALLBACK_INFO info{};

  CallbackInfo() {
    info.StructSize = sizeof(CF_CALLBACK_INFO);
    // The three keys differ from each other, so an encoder that mixed them up would be caught by
    // expect_keys_of.
    info.ConnectionKey.value = 0x1111222233334444;
    info.TransferKey.value = 0x5555666677778888;
    info.RequestKey.value = 0x0123456789ABCDEF;
    info.FileSize = 10000;
    refresh();
  }
  void refresh() {
    info.VolumeDosName = volume.c_str();
    info.NormalizedPath = path.c_str();
    // An absent identity is given as a null pointer with length 0, not as a pointer to no bytes.
    info.FileIdentity = identity.empty() ? nullptr : identity.data();
    info.FileIdentityLength = static_cast<std::uint32_t>(identity.size());
  }
};

// Comparing as UTF-8 text lets the expected paths be plain literals with backslashes on every OS.
std::string shown(const std::filesystem::path& path) {
  return path_utf8_lossy(path);
}

TEST(CloudFilterDecode, TheFileIsTheVolumeJoinedWithItsPathFromTheRoot) {
  struct Case {
    std::u16string volume;
    std::u16string path;
    std::string expected;
  };
  const Case cases[] = {
      {u"C:", u"\\Users\\ada\\Vellumox\\a.txt", "C:\\Users\\ada\\Vellumox\\a.txt"},
      // Beyond the basic plane: a surrogate pair, one character.
      {u"D:", u"\\V\\\u00e9t\u00e9 \U0001F600.txt", "D:\\V\\\u00e9t\u00e9 \U0001F600.txt"},
      {u"", u"\\V\\a.txt", "\\V\\a.txt"},
  };
  // The volume and the path are joined by plain concatenation, as the path already starts with a
  // backslash: "C:" and "\V\a.txt" give "C:\V\a.txt". An empty volume leaves the path alone.
  for (const auto& c : cases) {
    CallbackInfo callback;
    callback.volume = wide(c.volume);
    callback.path = wide(c.path);
    // The assignments may have moved the text to other memory, so the pointers have to be taken
    // again before decoding.
    callback.refresh();
    EXPECT_EQ(shown(decode_request(callback.info).path), c.expected);
  }

  CallbackInfo missing;
  // Null pointers are a different case from the empty volume above. They are set directly, since
  // refresh() would point them at the strings again.
  missing.info.VolumeDosName = nullptr;
  missing.info.NormalizedPath = nullptr;
  EXPECT_TRUE(decode_request(missing.info).path.empty());
}

TEST(CloudFilterDecode, IdentityBytesAndSizeComeAcrossExactly) {
  CallbackInfo callback;
  EXPECT_TRUE(decode_request(callback.info).file_identity.empty());
  EXPECT_EQ(decode_request(callback.info).file_size, 10000);

  // The zero byte in the middle proves that the length is used: a decoder that treated the
  // identity as terminated text would stop after two of the five bytes.
  callback.identity = {'i', 'd', 0, 0xFF, '7'};
  callback.refresh();
  EXPECT_EQ(decode_request(callback.info).file_identity, callback.identity);

  // A length with no bytes behind it is no identity.
  callback.info.FileIdentity = nullptr;
  EXPECT_TRUE(decode_request(callback.info).file_identity.empty());
}

TEST(CloudFilterDecode, OnlyOurOwnLayoutIsTrusted) {
  CallbackInfo callback;
  EXPECT_TRUE(layout_matches(callback.info));
  // None of these sizes may equal sizeof(CF_CALLBACK_INFO). If the structure ever changes size,
  // the list has to be checked against the new one.
  for (std::uint32_t size : {0u, 144u, 148u, 160u, 168u}) {
    callback.info.StructSize = size;
    EXPECT_FALSE(layout_matches(callback.info)) << size;
  }
}

TEST(CloudFilterDecode, FetchDataFlagsAndRange) {
  struct Case {
    std::uint32_t flags;
    bool recovery;
  };
  // Only bit 0 means recovery: 0x3 has it and 0x2 does not, so a test for "any flag set" would
  // fail on the third case.
  for (const auto [flags, recovery] :
       {Case{0, false}, Case{0x1, true}, Case{0x2, false}, Case{0x3, true}}) {
    CF_CALLBACK_PARAMETERS params{};
    params.ParamSize = sizeof(params.FetchData) + sizeof(std::uint32_t);
    params.FetchData.Flags = flags;
    // The required range is the tail of a 10000 byte file: 8192 + 1808 = 10000. The optional range
    // gets other values, so reading the wrong pair of fields shows up.
    params.FetchData.RequiredFileOffset = 8192;
    params.FetchData.RequiredLength = 1808;
    params.FetchData.OptionalFileOffset = 0;
    params.FetchData.OptionalLength = CF_EOF;
    const auto decoded = decode_fetch_data(params);
    EXPECT_EQ(decoded.required_offset, 8192);
    EXPECT_EQ(decoded.required_length, 1808);
    EXPECT_EQ(decoded.recovery, recovery) << flags;
  }
}

TEST(CloudFilterDecode, DeleteFlags) {
  struct Case {
    std::uint32_t flags;
    bool directory;
    bool undelete;
  };
  // Bit 0 marks a directory and bit 1 an undelete. They are independent, which the case 0x3 checks
  // by expecting both.
  for (const auto [flags, directory, undelete] : {Case{0, false, false}, Case{0x1, true, false},
                                                  Case{0x2, false, true}, Case{0x3, true, true}}) {
    CF_CALLBACK_PARAMETERS params{};
    params.Delete.Flags = flags;
    EXPECT_EQ(decode_delete(params).is_directory, directory) << flags;
    EXPECT_EQ(decode_delete(params).is_undelete, undelete) << flags;
  }
}

TEST(CloudFilterDecode, RenameScopesAndTarget) {
  struct Case {
    std::uint32_t flags;
    bool directory;
    bool source_in_scope;
    bool target_in_scope;
  };
  // Bit 0 marks a directory, bit 1 a source within the root and bit 2 a target within it. So 0x6
  // is 0x2 plus 0x4, a move that stays inside, and 0x7 adds the directory bit.
  const Case cases[] = {
      {0x6, false, true, true},   // within the root
      {0x2, false, true, false},  // moved out of it
      {0x4, false, false, true},  // moved into it
      {0x7, true, true, true},    // a directory
  };
  // The target comes without a volume. The "C:" in the decoded path is taken from the callback's
  // information, which is why decode_rename needs both structures.
  const CfString target = wide(u"\\Users\\ada\\Vellumox\\b.txt");
  for (const auto& c : cases) {
    CallbackInfo callback;
    CF_CALLBACK_PARAMETERS params{};
    params.Rename.Flags = c.flags;
    params.Rename.TargetPath = target.c_str();
    const auto decoded = decode_rename(callback.info, params);
    EXPECT_EQ(shown(decoded.target_path), "C:\\Users\\ada\\Vellumox\\b.txt");
    EXPECT_EQ(decoded.is_directory, c.directory) << c.flags;
    EXPECT_EQ(decoded.source_in_scope, c.source_in_scope) << c.flags;
    EXPECT_EQ(decoded.target_in_scope, c.target_in_scope) << c.flags;
  }
}

// Status codes are signed, and one such as 0xC000CF0B has its top bit set and would show as a
// negative number. Keeping the bits and changing only the type lets the tests compare with the
// usual hexadecimal form.
std::uint32_t status_of(CfNtStatus status) {
  return std::bit_cast<std::uint32_t>(status);
}

// Checks the part common to every answer: the keys of the callback must come back unchanged,
// because the platform uses them to find the request being answered. The optional pointers stay
// null.
void expect_keys_of(const Operation& op, const CallbackInfo& callback) {
  // With 8-byte pointers this is two 4-byte fields, three 8-byte keys and two pointers: 8 + 24 +
  // 16 = 48.
  EXPECT_EQ(op.info.StructSize, 48u);
  EXPECT_EQ(op.info.ConnectionKey.value, callback.info.ConnectionKey.value);
  EXPECT_EQ(op.info.TransferKey.value, callback.info.TransferKey.value);
  EXPECT_EQ(op.info.RequestKey.value, callback.info.RequestKey.value);
  EXPECT_EQ(op.info.CorrelationVector, nullptr);
  EXPECT_EQ(op.info.SyncStatus, nullptr);
}

TEST(CloudFilterEncode, OnlySuccessAndCloudFileCodesReachThePlatform) {
  struct Case {
    std::uint32_t given;
    std::uint32_t sent;
  };
  const Case cases[] = {
      {0, 0},
      {0xC000CF0A, 0xC000CF0A},  // not supported
      {0xC000CF0B, 0xC000CF0B},  // request not served
      {0xC000CF11, 0xC000CF11},  // service unreachable
      {0x80070005, 0xC000CF0B},  // an HRESULT
      {0xC0000001, 0xC000CF0B},  // a general NTSTATUS
      {0x8007CF0B, 0xC000CF0B},  // a cloud-file Win32 code wrapped as HRESULT
      {1, 0xC000CF0B},
  };
  // Zero and the codes that begin with 0xC000CF pass unchanged, and everything else is sent as
  // 0xC000CF0B. The whole upper half has to match: 0x8007CF0B is replaced although its lower half
  // is a cloud-file code.
  for (const auto& c : cases) {
    EXPECT_EQ(status_of(completion_status(c.given)), c.sent) << std::hex << c.given;
  }
}

TEST(CloudFilterEncode, TransferDataCarriesItsRangeAndTheCallbacksKeys) {
  CallbackInfo callback;
  const std::string bytes(4096, 'x');

  const auto sent = encode_transfer_data(callback.info, bytes.data(), 65536, 4096, 0);
  expect_keys_of(sent, callback);
  EXPECT_EQ(sent.info.Type, CF_OPERATION_TYPE_TRANSFER_DATA);
  // The size counts a 4-byte size field padded to 8, two 4-byte fields, a pointer and two 8-byte
  // numbers: 8 + 8 + 8 + 16 = 40.
  EXPECT_EQ(sent.params.ParamSize, 40u);
  EXPECT_EQ(sent.params.TransferData.Flags, 0u);
  EXPECT_EQ(sent.params.TransferData.CompletionStatus, 0);
  // This compares addresses, not contents. The operation borrows the caller's buffer, which must
  // stay alive until the platform has taken the data.
  EXPECT_EQ(sent.params.TransferData.Buffer, bytes.data());
  EXPECT_EQ(sent.params.TransferData.Offset, 65536);
  EXPECT_EQ(sent.params.TransferData.Length, 4096);

  // A refusal keeps the range valid and points at no data.
  const auto refused = encode_transfer_data(callback.info, nullptr, 0, 10000, 0xC000CF11);
  EXPECT_EQ(status_of(refused.params.TransferData.CompletionStatus), 0xC000CF11u);
  EXPECT_EQ(refused.params.TransferData.Buffer, nullptr);
  EXPECT_EQ(refused.params.TransferData.Length, 10000);
}

TEST(CloudFilterEncode, AcknowledgementsOfEachKind) {
  CallbackInfo callback;
  // The status is stored beside the operation because each kind keeps it in a different member of
  // `params`, so the loop below could not read it in one way.
  struct Case {
    Operation op;
    CF_OPERATION_TYPE type;
    std::uint32_t param_size;
    CfNtStatus status;
  };
  const auto data = encode_ack_data(callback.info, 0, CF_EOF, 0xC000CF0A);
  const auto dehydrate = encode_ack_dehydrate(callback.info, 0);
  const auto remove = encode_ack_delete(callback.info, 0xC000CF0B);
  const auto rename = encode_ack_rename(callback.info, 0);
  // The checks after the loop pick rows by index, so the order here must stay data, dehydrate,
  // delete, rename.
  const Case cases[] = {
      {data, CF_OPERATION_TYPE_ACK_DATA, 32, data.params.AckData.CompletionStatus},
      {dehydrate, CF_OPERATION_TYPE_ACK_DEHYDRATE, 32,
       dehydrate.params.AckDehydrate.CompletionStatus},
      {remove, CF_OPERATION_TYPE_ACK_DELETE, 16, remove.params.AckDelete.CompletionStatus},
      {rename, CF_OPERATION_TYPE_ACK_RENAME, 16, rename.params.AckRename.CompletionStatus},
  };
  for (const auto& c : cases) {
    expect_keys_of(c.op, callback);
    EXPECT_EQ(c.op.info.Type, c.type);
    EXPECT_EQ(c.op.params.ParamSize, c.param_size) << c.type;
  }
  EXPECT_EQ(status_of(cases[0].status), 0xC000CF0Au);
  // CF_EOF stands for "up to the end of the file" and has to pass through as it is, not be turned
  // into a byte count.
  EXPECT_EQ(data.params.AckData.Length, CF_EOF);
  EXPECT_EQ(cases[1].status, 0);
  EXPECT_EQ(dehydrate.params.AckDehydrate.FileIdentity, nullptr);
  EXPECT_EQ(status_of(cases[2].status), 0xC000CF0Bu);
  EXPECT_EQ(cases[3].status, 0);
}

TEST(CloudFilterEncode, PlaceholdersKeepTheirNamesIdentitiesAndMetadata) {
  CallbackInfo callback;
  // The first entry sets both flags and a size, while the second leaves the flags at their
  // defaults. A value that leaked from one entry into the other would therefore be seen.
  std::vector<PlaceholderCreateInfo> placeholders(2);
  placeholders[0].name = "report.pdf";
  placeholders[0].file_identity = {'4', '2'};
  placeholders[0].file_size = 123456;
  placeholders[0].attributes = kFileAttributeNormal;
  placeholders[0].mark_in_sync = true;
  placeholders[0].supersede = true;
  placeholders[1].name = "\u00e9t\u00e9 \U0001F600.txt";
  // 4096 bytes is the longest identity accepted; the refusal test below uses one byte more.
  placeholders[1].file_identity = std::vector<std::uint8_t>(4096, 'z');
  placeholders[1].last_write_time = 133000000000000000;

  auto batch = PlaceholderBatch::encode(placeholders);
  ASSERT_TRUE(batch.ok()) << batch.error();
  const auto op = encode_transfer_placeholders(callback.info, *batch, 2, true, 0);

  expect_keys_of(op, callback);
  EXPECT_EQ(op.info.Type, CF_OPERATION_TYPE_TRANSFER_PLACEHOLDERS);
  EXPECT_EQ(op.params.ParamSize, 40u);
  const auto& transfer = op.params.TransferPlaceholders;
  // This flag comes from the `true` passed above, and the total count of 2 from the argument
  // before it.
  EXPECT_EQ(transfer.Flags, 0x2u);
  EXPECT_EQ(transfer.CompletionStatus, 0);
  EXPECT_EQ(transfer.PlaceholderTotalCount, 2);
  ASSERT_EQ(transfer.PlaceholderCount, 2u);
  const CF_PLACEHOLDER_CREATE_INFO* entries = transfer.PlaceholderArray;
  // Building a string from the bare pointer reads up to the terminator, so this also checks that
  // each encoded name is terminated.
  EXPECT_EQ(CfString(entries[0].RelativeFileName), wide(u"report.pdf"));
  EXPECT_EQ(CfString(entries[1].RelativeFileName), wide(u"\u00e9t\u00e9 \U0001F600.txt"));
  // The encoded entry points at the caller's identity bytes instead of a copy, so `placeholders`
  // must outlive the batch and stay unmodified while it is in use.
  EXPECT_EQ(entries[0].FileIdentity, placeholders[0].file_identity.data());
  EXPECT_EQ(entries[0].FileIdentityLength, 2u);
  EXPECT_EQ(entries[1].FileIdentityLength, 4096u);
  EXPECT_EQ(entries[0].FsMetadata.FileSize, 123456);
  EXPECT_EQ(entries[0].FsMetadata.BasicInfo.FileAttributes, 0x80u);
  EXPECT_EQ(entries[1].FsMetadata.BasicInfo.LastWriteTime, 133000000000000000);
  // 0x2 for mark_in_sync and 0x4 for supersede combine to 0x6.
  EXPECT_EQ(entries[0].Flags, 0x6u);
  EXPECT_EQ(entries[1].Flags, 0u);
}

TEST(CloudFilterEncode, AnEmptyBatchCompletesTheListing) {
  CallbackInfo callback;
  auto batch = PlaceholderBatch::encode({});
  ASSERT_TRUE(batch.ok());
  // A listing can be refused without any entries: the failure status travels with a null array and
  // a count of 0.
  const auto op = encode_transfer_placeholders(callback.info, *batch, 0, true, 0xC000CF0B);
  EXPECT_EQ(op.params.TransferPlaceholders.PlaceholderArray, nullptr);
  EXPECT_EQ(op.params.TransferPlaceholders.PlaceholderCount, 0u);
  EXPECT_EQ(status_of(op.params.TransferPlaceholders.CompletionStatus), 0xC000CF0Bu);
}

TEST(CloudFilterEncode, EntriesThePlatformCannotTakeAreRefusedBeforeTheCall) {
  // The explicit length is needed because a literal alone would end at the NUL and give just "a".
  // Passed on as terminated text, such a name would be cut short in the same way.
  const std::string with_nul("a\0b", 3);
  // A name must be one non-empty path component, so either kind of separator is refused, also on
  // systems where a backslash is an ordinary character.
  for (const std::string& name :
       {std::string(), with_nul, std::string("a/b"), std::string("a\\b")}) {
    std::vector<PlaceholderCreateInfo> placeholders(1);
    placeholders[0].name = name;
    EXPECT_FALSE(PlaceholderBatch::encode(placeholders).ok()) << name;
  }
  std::vector<PlaceholderCreateInfo> too_long(1);
  // The name is valid here, so only the identity of 4097 bytes can be the reason for the refusal.
  too_long[0].name = "a.txt";
  too_long[0].file_identity = std::vector<std::uint8_t>(4097, 'z');
  EXPECT_FALSE(PlaceholderBatch::encode(too_long).ok());
}

}  // namespace
}  // namespace vx::platform::cf
