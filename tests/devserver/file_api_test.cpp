// The file API and pre-signed storage, seen from a plain client.
#include <gtest/gtest.h>

#include "devserver/flows.h"
#include "support/devserver.h"

namespace vx::testing {
namespace {

// Repeatable content with zero bytes and values above 127, so handling it as text or as a C string
// would show. Index 0 gives 0, index 1 gives 131 and index 2 gives 262 & 0xff = 6. The i / 7 term
// keeps the pattern from repeating every 256 bytes, so lost or swapped blocks change the result.
std::string binary_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
  return bytes;
}

// Each test starts its own server. The exact counts expected from the feed rest on the demo
// account having no files at that point.
class FileApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = DevServer::start();
    http_ = std::make_unique<Http>(server_->origin());
    token_ = server_->issue_tokens(kDemoEmail).access_token;
  }

  std::unique_ptr<DevServer> server_;
  std::unique_ptr<Http> http_;
  std::string token_;
};

TEST_F(FileApiTest, UploadedFileShowsInTheFeedAndDownloadsWhole) {
  // This makes 307217 bytes; the extra 17 leave a partial block at the end of the transfer.
  const std::string bytes = binary_bytes(300 * 1024 + 17);
  const std::string id = upload(*http_, token_, "docs/report.bin", bytes);

  const json feed = delta(*http_, token_, kInitialCursorQuery);
  // ASSERT stops the test here, since the next line reads element 0 and needs it to exist.
  ASSERT_EQ(feed["changed"].size(), 1u);
  const json& file = feed["changed"][0];
  EXPECT_EQ(file["id"], id);
  EXPECT_EQ(file["file_name"], "docs/report.bin");
  EXPECT_EQ(file["file_size"], bytes.size());
  // This is the type that upload_init sends for every file, whatever its name.
  EXPECT_EQ(file["file_type"], "application/octet-stream");
  EXPECT_EQ(file["checksum"], sha256_of(bytes));
  EXPECT_TRUE(file["updated_at"].is_string());
  EXPECT_TRUE(feed["deleted_ids"].empty());
  EXPECT_TRUE(feed["cursor"].is_string());

  EXPECT_EQ(download(*http_, token_, id), bytes);
  EXPECT_EQ(server_->file_bytes(kDemoEmail, id), bytes);
  // Nothing new since the returned cursor.
  const json later = delta(*http_, token_, cursor_query(feed["cursor"]));
  EXPECT_TRUE(later["changed"].empty());
  EXPECT_TRUE(later["deleted_ids"].empty());
}

TEST_F(FileApiTest, SameNameKeepsItsIdAndIdenticalContentIsNotSentAgain) {
  const std::string id = upload(*http_, token_, "a.txt", "one");
  const json again = upload_init(*http_, token_, "a.txt", "one");
  EXPECT_EQ(again["file_id"], id);
  // An empty address means that the server already holds this content for this name. The upload
  // helper relies on this signal to skip the PUT and the completion.
  EXPECT_EQ(again["upload_url"], "");

  // New content under an existing name replaces the bytes but keeps the id, so clients can follow
  // a file across edits.
  EXPECT_EQ(upload(*http_, token_, "a.txt", "two"), id);
  EXPECT_EQ(download(*http_, token_, id), "two");
  // Identical content under another name is a separate file.
  EXPECT_NE(upload_init(*http_, token_, "b.txt", "two")["upload_url"], "");
}

TEST_F(FileApiTest, StorageRefusesBytesThatDoNotMatchTheRegistration) {
  // The ticket registers the SHA-256 and the length, 8, of "expected". "unexpect" also has 8
  // bytes, so only the checksum can refuse it, while "short" has 5 and fails on length too.
  const json ticket = upload_init(*http_, token_, "c.txt", "expected");
  const std::string path = Http::path_of(ticket["upload_url"]);
  EXPECT_EQ(http_->put(path, "unexpect").status, 400);  // same length, other bytes
  EXPECT_EQ(http_->put(path, "short").status, 400);
  // Refusals keep nothing: completing finds no bytes, a correct PUT still works.
  EXPECT_EQ(
      http_->post("/api/v1/sync/upload/complete", json{{"file_id", ticket["file_id"]}}, token_)
          .status,
      409);
  EXPECT_EQ(http_->put(path, "expected").status, 200);
  EXPECT_EQ(
      http_->post("/api/v1/sync/upload/complete", json{{"file_id", ticket["file_id"]}}, token_)
          .status,
      200);
  // A repeated completion (its answer lost) succeeds again.
  EXPECT_EQ(
      http_->post("/api/v1/sync/upload/complete", json{{"file_id", ticket["file_id"]}}, token_)
          .status,
      200);
}

TEST_F(FileApiTest, StorageAddressesAreSignedShortLivedAndBearerFree) {
  const json ticket = upload_init(*http_, token_, "d.txt", "bytes");
  const std::string path = Http::path_of(ticket["upload_url"]);
  std::string tampered = path;
  // Swapping to '1' only when the last character is '0' guarantees that the altered address
  // differs from the real one.
  tampered.back() = tampered.back() == '0' ? '1' : '0';
  EXPECT_EQ(http_->put(tampered, "bytes").status, 403);
  EXPECT_EQ(http_->put(path.substr(0, path.find('?')), "bytes").status, 403);
  // The signature is valid here, so the refusal is 400 and not 403: storage does not accept a
  // bearer token beside a signed address. The refused attempts leave the address usable for the
  // PUT below.
  EXPECT_EQ(http_->put(path, "bytes", {{"Authorization", "Bearer " + token_}}).status, 400);

  ASSERT_EQ(http_->put(path, "bytes").status, 200);
  ASSERT_EQ(
      http_->post("/api/v1/sync/upload/complete", json{{"file_id", ticket["file_id"]}}, token_)
          .status,
      200);
  const std::string url =
      http_->get("/api/v1/sync/download/" + ticket["file_id"].get<std::string>(), token_)
          .body_json()["data"]["download_url"];
  // An empty bearer makes Http send no Authorization header at all, so the signature alone opens
  // the file.
  EXPECT_EQ(http_->get(Http::path_of(url), "").status, 200);
  // The signature covers the object: it opens no other.
  const std::string download_path = Http::path_of(url);
  // The query is cut from a working address and attached to another object's path, so a 403 shows
  // that the path is part of what was signed.
  const std::string query = download_path.substr(download_path.find('?'));
  EXPECT_EQ(http_->get("/storage/blobs/blob_other" + query).status, 403);
  // Moving the server's clock avoids a real wait. Both addresses worked before, so their lifetime
  // must end within 601 seconds.
  server_->advance_clock(601);
  EXPECT_EQ(http_->get(Http::path_of(url)).status, 403);
  EXPECT_EQ(http_->put(path, "bytes").status, 403);
}

TEST_F(FileApiTest, DeletedFilesShowInDeletedIdsAndARecreatedFileGetsANewId) {
  const std::string old_id = upload(*http_, token_, "e.txt", "first");
  // The cursor is taken between the first upload and the deletion, so a feed read from it holds
  // just the deletion and the new file.
  const std::string cursor = delta(*http_, token_, kInitialCursorQuery)["cursor"];

  const Answer removed = http_->del("/api/v1/sync/files/" + old_id, token_);
  EXPECT_EQ(removed.status, 200) << removed.body;
  // Deleting a file again succeeds, so a client that lost the first answer can retry. An id that
  // never existed gets 404, as the last line checks.
  EXPECT_EQ(http_->del("/api/v1/sync/files/" + old_id, token_).status, 200);
  EXPECT_EQ(http_->get("/api/v1/sync/download/" + old_id, token_).status, 404);
  const std::string new_id = upload(*http_, token_, "e.txt", "second");
  EXPECT_NE(new_id, old_id);

  // Both starting points must agree: even a client starting from the initial cursor is told of the
  // old id, although it never saw that file.
  for (const auto& query : {cursor_query(cursor), std::string(kInitialCursorQuery)}) {
    const json feed = delta(*http_, token_, query);
    ASSERT_EQ(feed["changed"].size(), 1u) << query;
    EXPECT_EQ(feed["changed"][0]["id"], new_id);
    EXPECT_EQ(feed["deleted_ids"], json::array({old_id}));
  }
  EXPECT_EQ(http_->del("/api/v1/sync/files/file_unknown", token_).status, 404);
}

TEST_F(FileApiTest, NamesWithQuotesAndNonAsciiComeBackExactly) {
  // The name mixes characters that have a meaning in JSON (quotes, braces, brackets, a comma) with
  // two- and three-byte UTF-8 sequences, so an escaping or encoding slip on any leg changes it.
  const std::string name = "Quotes \"here\"/na\u00efve caf\u00e9 \u2713 {x}, [y].txt";
  const std::string id = upload(*http_, token_, name, "bytes");
  upload(*http_, token_, "plain.txt", "other");

  const json feed = delta(*http_, token_, kInitialCursorQuery);
  ASSERT_EQ(feed["changed"].size(), 2u);
  // The indexes here and in list_files rely on both lists giving the files in upload order.
  EXPECT_EQ(feed["changed"][0]["id"], id);
  EXPECT_EQ(feed["changed"][0]["file_name"], name);
  EXPECT_EQ(feed["changed"][0]["checksum"], sha256_of("bytes"));
  const auto files = server_->list_files(kDemoEmail);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].file_name, name);
  EXPECT_EQ(files[1].file_name, "plain.txt");
}

TEST_F(FileApiTest, UploadInitValidatesEveryMember) {
  const std::string sum = sha256_of("x");
  json base{
      {"checksum", sum}, {"file_name", "ok.txt"}, {"file_size", 1}, {"file_type", "text/plain"}};
  // Copies the valid body and replaces one member, so each case built this way has a single reason
  // to be refused.
  auto with = [&](const char* member, const json& value) {
    json body = base;
    body[member] = value;
    return body.dump();
  };
  json no_size = base;
  no_size.erase("file_size");
  std::string upper = sum;
  // Setting the first digit to 'A' guarantees an upper-case letter, even where the real digest
  // begins with a decimal digit, and keeps the length at 64.
  upper[0] = 'A';
  // The explicit length of 8 keeps the zero byte inside the name, where a plain literal would end
  // at it. 12.0 is written to the body as a float, so it tests the number's form and not its
  // value. The last two cases are a non-object and a valid object followed by extra text.
  const std::string cases[] = {
      with("checksum", upper),
      with("checksum", sum.substr(1)),
      with("checksum", nullptr),
      with("file_name", ""),
      with("file_name", "../escape.txt"),
      with("file_name", "/etc/passwd"),
      with("file_name", "a//b.txt"),
      with("file_name", "dir/./b.txt"),
      with("file_name", "back\\slash.txt"),
      with("file_name", "tab\there.txt"),
      with("file_name", std::string("nul\0.txt", 8)),
      with("file_name", "trailing/"),
      with("file_size", -1),
      with("file_size", 12.0),
      with("file_size", "1"),
      with("file_type", "plain"),
      with("file_type", 3),
      no_size.dump(),
      "[]",
      base.dump() + "x",
  };
  for (const auto& body : cases) {
    // A std::string selects the overload that sends the body unchanged. The json overload would
    // turn it into one quoted JSON string, and the broken bodies would never arrive as written.
    const Answer answer = http_->post("/api/v1/sync/upload/init", body, token_);
    EXPECT_EQ(answer.status, 400) << body;
    EXPECT_EQ(answer.body_json()["success"], false) << body;
    EXPECT_TRUE(answer.body_json()["error"].is_string()) << body;
  }
  // The unchanged base is accepted, so the refusals above come from the alteration in each case.
  EXPECT_EQ(http_->post("/api/v1/sync/upload/init", base, token_).status, 200);
}

TEST_F(FileApiTest, UnknownCursorsAreRefused) {
  // The last value has the same form as the initial cursor but another date, so being a timestamp
  // is not enough. The empty string still sends the parameter, unlike the request after the loop,
  // which omits it.
  for (const char* cursor : {"", "yesterday", "v1.999", "v1.-1", "2024-01-01T00:00:00Z"}) {
    EXPECT_EQ(http_->get("/api/v1/sync/delta?" + cursor_query(cursor), token_).status, 400)
        << cursor;
  }
  EXPECT_EQ(http_->get("/api/v1/sync/delta", token_).status, 400);
}

TEST_F(FileApiTest, AccountsSeeOnlyTheirOwnFiles) {
  server_->create_user("other@vellumox.test", "Other");
  const std::string other = server_->issue_tokens("other@vellumox.test").access_token;
  const std::string id = upload(*http_, token_, "mine.txt", "secret");

  EXPECT_TRUE(delta(*http_, other, kInitialCursorQuery)["changed"].empty());
  // Another account's file answers 404, as an unknown id does, so the status does not reveal that
  // the file exists.
  EXPECT_EQ(http_->get("/api/v1/sync/download/" + id, other).status, 404);
  EXPECT_EQ(http_->del("/api/v1/sync/files/" + id, other).status, 404);
  EXPECT_EQ(http_->post("/api/v1/sync/upload/complete", json{{"file_id", id}}, other).status, 404);
  // The same name in another account is another file.
  EXPECT_NE(upload(*http_, other, "mine.txt", "theirs"), id);
  // The owner's bytes survive the other account's delete and completion attempts and its upload
  // under the same name.
  EXPECT_EQ(server_->file_bytes(kDemoEmail, id), "secret");
}

TEST_F(FileApiTest, AdminPutFilesAppearInTheFeed) {
  // A single admin call stores the file, with no separate completion before it shows in the feed.
  const std::string id =
      server_->put_file(kDemoEmail, "notes/todo.md", "- [ ] test", "text/markdown");
  const json feed = delta(*http_, token_, kInitialCursorQuery);
  ASSERT_EQ(feed["changed"].size(), 1u);
  EXPECT_EQ(feed["changed"][0]["id"], id);
  EXPECT_EQ(feed["changed"][0]["file_type"], "text/markdown");
  EXPECT_EQ(download(*http_, token_, id), "- [ ] test");

  const auto files = server_->list_files(kDemoEmail, /*include_bytes=*/true);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].checksum, sha256_of("- [ ] test"));
  EXPECT_EQ(files[0].bytes, "- [ ] test");
  server_->delete_file(kDemoEmail, id);
  EXPECT_EQ(delta(*http_, token_, kInitialCursorQuery)["deleted_ids"], json::array({id}));
  // The admin calls report a refusal by throwing, where the client API answers with a status.
  EXPECT_THROW(server_->put_file(kDemoEmail, "../x", "y"), DevServerError);
}

TEST_F(FileApiTest, AdminRenameKeepsIdAndBytesAndShowsInTheFeed) {
  const std::string id = server_->put_file(kDemoEmail, "old/a.txt", "bytes");
  server_->put_file(kDemoEmail, "taken.txt", "other");
  // Taken after both files exist, so the feed read from it holds only what the rename causes.
  const std::string cursor = delta(*http_, token_, kInitialCursorQuery)["cursor"];

  server_->rename_file(kDemoEmail, id, "new/b.txt");

  const json feed = delta(*http_, token_, cursor_query(cursor));
  // A rename is one change to the same id, not a deletion and a new file, so a client can move its
  // local copy.
  ASSERT_EQ(feed["changed"].size(), 1u);
  EXPECT_EQ(feed["changed"][0]["id"], id);
  EXPECT_EQ(feed["changed"][0]["file_name"], "new/b.txt");
  EXPECT_TRUE(feed["deleted_ids"].empty());
  EXPECT_EQ(download(*http_, token_, id), "bytes");
  // Three separate refusals: a name held by another file, a name that leaves the root, and an id
  // that does not exist.
  EXPECT_THROW(server_->rename_file(kDemoEmail, id, "taken.txt"), DevServerError);
  EXPECT_THROW(server_->rename_file(kDemoEmail, id, "../x"), DevServerError);
  EXPECT_THROW(server_->rename_file(kDemoEmail, "file_unknown", "c.txt"), DevServerError);
}

}  // namespace
}  // namespace vx::testing
