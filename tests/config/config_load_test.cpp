/*
 * Runs Config::load and Config::save against a real config.toml inside a throw-away user's folders
 * and checks the value or error they return together with what is left on disk. The fixture points
 * the process's environment at that user before each test body, so a test starts without a
 * configuration file. A test then lets load create the file, writes one itself, or blocks the
 * path, and goes through the same entry points each time.
 */
#include <gtest/gtest.h>

#include "config/config.h"
#include "config/test_user.h"

namespace vx {
namespace {

using testing::read_file;
using testing::write_file;

// `path` as a TOML basic string holds it: Windows' backslashes doubled.
std::string toml_text(const std::filesystem::path& path) {
  // Working byte by byte cannot split a character, since no byte of a multi-byte UTF-8 sequence
  // equals a backslash. Nothing else is escaped, so the path must hold no quotes or control
  // characters.
  std::string text;
  for (const char c : testing::utf8_of(path)) {
    text += c == '\\' ? std::string("\\\\") : std::string(1, c);
  }
  return text;
}

constexpr const char* kRequired =
    "sync_folder = \"/srv/Vellumox\"\n"
    "api_url = \"https://example.test/api/v1\"\n"
    "web_url = \"https://example.test\"\n";

// Member order matters: the user's folders must exist before the environment points to them, and
// on teardown the environment is put back before the folders are deleted.
class ConfigLoad : public ::testing::Test {
 protected:
  testing::TestUser user;
  testing::ScopedUser as_user{user};
};

TEST_F(ConfigLoad, FirstRunWritesTheDefaultsInTableOrderAndReadsThemBack) {
  // No file exists yet, so this call has to create the folder and the file as well as return the
  // defaults.
  auto first = Config::load();
  ASSERT_TRUE(first) << first.error().display();

  const std::string origin = VX_SERVICE_ORIGIN;
  // The whole file is compared, so key order, spacing and the final newline are all fixed. The
  // chunk size is 5 * 1024 * 1024 = 5242880.
  EXPECT_EQ(read_file(user.config_file()), "sync_folder = \"" + toml_text(user.home / "Vellumox") +
                                               "\"\n" + "api_url = \"" + origin + "/api/v1\"\n" +
                                               "web_url = \"" + origin + "\"\n" +
                                               "poll_interval_secs = 30\n"
                                               "chunk_size = 5242880\n"
                                               "max_concurrency = 3\n");
  EXPECT_EQ(first->sync_folder, user.home / "Vellumox");

  // This time the file exists, so the values come from parsing the text written by the first call.
  auto second = Config::load();
  ASSERT_TRUE(second) << second.error().display();
  EXPECT_EQ(*second, *first);
}

TEST_F(ConfigLoad, ExistingFilesLoadOrFailWithoutBeingRewritten) {
  struct Case {
    const char* name;
    std::string text;
    // Matched as a substring of the displayed error, so a case can name just the part that
    // matters.
    const char* error;  // nullptr: loads
  };
  const std::string required = kRequired;
  // An empty file counts as an existing one: it fails on the first missing key and is not filled
  // with defaults. Zero is refused for the interval and the concurrency but accepted as a chunk
  // size.
  const Case cases[] = {
      {"required keys only", required, nullptr},
      {"unknown key ignored", required + "colour = \"blue\"\n", nullptr},
      {"zero chunk size", required + "chunk_size = 0\n", nullptr},
      {"empty file", "", "missing field `sync_folder`"},
      {"no web_url", "sync_folder = \"/srv/Vellumox\"\napi_url = \"https://example.test/api/v1\"\n",
       "missing field `web_url`"},
      {"negative interval", required + "poll_interval_secs = -5\n", "`poll_interval_secs`: -5"},
      {"interval as text", required + "poll_interval_secs = \"30\"\n",
       "`poll_interval_secs`: expected a non-negative integer, found a string"},
      {"interval as float", required + "poll_interval_secs = 30.0\n", "found a float"},
      {"zero interval", required + "poll_interval_secs = 0\n", "`poll_interval_secs`: 0"},
      {"zero concurrency", required + "max_concurrency = 0\n", "`max_concurrency`: 0"},
      {"folder as number", "sync_folder = 7\napi_url = \"a\"\nweb_url = \"b\"\n",
       "`sync_folder`: expected a string, found an integer"},
      {"malformed TOML", required + "poll_interval_secs = \n", "TOML parse error at line 4"},
      {"duplicate key", required + "web_url = \"x\"\n", "TOML parse error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same file is truncated and rewritten for each case, so no key carries over from the case
    // before.
    write_file(user.config_file(), c.text);
    auto config = Config::load();
    if (c.error == nullptr) {
      ASSERT_TRUE(config) << config.error().display();
      EXPECT_EQ(config->sync_folder, "/srv/Vellumox");
      EXPECT_EQ(config->api_url, "https://example.test/api/v1");
      EXPECT_EQ(config->web_url, "https://example.test");
      // No loading case sets these two keys, so they must come back as the defaults 30 and 3. The
      // chunk size is not compared because one case sets it to 0.
      EXPECT_EQ(config->poll_interval_secs, 30u);
      EXPECT_EQ(config->max_concurrency, 3u);
    } else {
      ASSERT_FALSE(config);
      EXPECT_EQ(config.error().kind(), SyncError::Kind::Config);
      EXPECT_NE(config.error().display().find(c.error), std::string::npos)
          << config.error().display();
    }
    // Holds for both outcomes: load neither adds missing defaults to a file it accepts nor repairs
    // one it refuses.
    EXPECT_EQ(read_file(user.config_file()), c.text);
  }
}

TEST_F(ConfigLoad, SavedTextRoundTripsAwkwardValues) {
  Config config = Config::defaults();
  // Covers what a TOML string must escape (quote, backslash, tab, newline) and UTF-8 characters of
  // two, three and four bytes.
  config.sync_folder = user.home / "Quote\" back\\slash\ttab\nline \u00e9\u4e2d \U0001F600";
  config.api_url = "https://example.test/api/v1";
  // 1 is the smallest interval that loads, as 0 is refused.
  config.poll_interval_secs = 1;
  config.chunk_size = 0;
  config.max_concurrency = 64;
  ASSERT_TRUE(config.save());

  auto loaded = Config::load();
  ASSERT_TRUE(loaded) << loaded.error().display();
  EXPECT_EQ(*loaded, config);
}

TEST_F(ConfigLoad, FolderThatIsNotUtf8IsNeverWritten) {
#ifdef _WIN32
  // Windows names are UTF-16: an unpaired surrogate is what UTF-8 cannot carry.
  const std::wstring bad = L"bad\xD800";
#else
  // The byte 0xFF occurs nowhere in valid UTF-8, while a Linux file name may hold it.
  const std::string bad = "bad\xff";
#endif
  Config config = Config::defaults();
  config.sync_folder = user.home / bad;
  auto saved = config.save();
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), SyncError::config("path contains invalid UTF-8 characters"));
  // With still no file on disk, the load further down takes the first-run path and has to save
  // defaults of its own.
  EXPECT_FALSE(std::filesystem::exists(user.config_file()));

  // The same holds on a first run whose profile folder is not UTF-8.
#ifdef _WIN32
  testing::ScopedEnv home("USERPROFILE", std::nullopt);  // put back at the end
  // The scoped object above records the old value for restoring; the wide call then sets a value
  // that a UTF-8 string could not express.
  _wputenv_s(L"USERPROFILE", (user.home / bad).c_str());
#else
  testing::ScopedEnv home("HOME", user.home.string() + "/\xfe");
#endif
  auto loaded = Config::load();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), SyncError::config("path contains invalid UTF-8 characters"));
  EXPECT_FALSE(std::filesystem::exists(user.config_file()));
}

TEST_F(ConfigLoad, UnresolvableProfileGivesARelativeDefaultFolder) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows always resolves the profile folder through the shell";
#endif
  // Only HOME goes away. The XDG variables still point into the test user, so the configuration
  // folder resolves and just the default sync folder lacks a base.
  testing::ScopedEnv home("HOME", std::nullopt);
  auto config = Config::load();
  ASSERT_TRUE(config) << config.error().display();
  EXPECT_EQ(config->sync_folder, std::filesystem::path(".") / "Vellumox");
  EXPECT_NE(read_file(user.config_file()).find("sync_folder = \"./Vellumox\"\n"),
            std::string::npos);
}

TEST_F(ConfigLoad, UnreadableFileIsAnIoError) {
  // A folder in the place of config.toml makes the path exist without being readable as a file, so
  // load can neither parse it nor treat this as a first run.
  std::filesystem::create_directories(user.config_file());
  auto config = Config::load();
  ASSERT_FALSE(config);
  EXPECT_EQ(config.error().kind(), SyncError::Kind::Io);
  EXPECT_EQ(config.error().text(), user.config_file().string());
}

TEST_F(ConfigLoad, UncreatableDirectoryIsAnIoError) {
  // The file blocks the first folder below config_home, yet the error is expected to name the full
  // folder that was to be created.
  write_file(user.config_home / "vellumox", "a file where a folder belongs");
  auto config = Config::load();
  ASSERT_FALSE(config);
  EXPECT_EQ(config.error().kind(), SyncError::Kind::Io);
  EXPECT_EQ(config.error().text(), user.config_dir().string());
}

}  // namespace
}  // namespace vx
