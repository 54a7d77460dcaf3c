// The real client binary, started as a throw-away user.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "config/test_user.h"
#include "log/daily_file.h"
#include "main/run_client.h"

namespace vx {
namespace {

using testing::read_file;
using testing::write_file;

// The keys a configuration needs before the client goes on past loading it. "{home}" is filled in
// by with_home, because the home folder differs for each test user.
constexpr const char* kRequired =
    "sync_folder = \"{home}/Vellumox\"\n"
    "api_url = \"https://example.test/api/v1\"\n"
    "web_url = \"https://example.test\"\n";

class Client : public ::testing::Test {
 protected:
  // Every log file in date order, so a run across midnight reads as one.
  std::string log_text() const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(user.log_dir())) {
      // Also catches stray files: anything in the log folder that is not a dated log fails the
      // test.
      EXPECT_TRUE(entry.path().filename().string().starts_with("vellumox.log.20"));
      files.push_back(entry.path());
    }
    // Sorting by path gives date order because the names differ only in their zero-padded
    // year-month-day ending.
    std::sort(files.begin(), files.end());
    std::string text;
    for (const auto& file : files) {
      text += read_file(file);
    }
    return text;
  }

  // Skips trailing newlines, then takes what follows the newline before them: "a\nb\n" gives end 2
  // and start 1, so one character, "b". With a single line start is npos, and the unsigned
  // subtraction wraps to end + 1, the full length.
  static std::string last_line(const std::string& text) {
    const auto end = text.find_last_not_of('\n');
    const auto start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - start);
  }

  std::string with_home(std::string text) const {
    const std::string key = "{home}";
    // Replaces the first occurrence only, so a text may contain the placeholder once.
    if (const auto at = text.find(key); at != std::string::npos) {
      text.replace(at, key.size(), user.home.string());
    }
    return text;
  }

  // The pid ties the line to one run, so it can be told from the start lines of other runs in the
  // same log.
  static std::string started(int pid) {
    return " INFO vellumox_sync: Vellumox Sync v0.1.0 starting (pid " + std::to_string(pid) + ")\n";
  }

  testing::TestUser user;
  // The test process outlives the clients it starts, so its pid in a lock file stands for a
  // running instance.
  const std::string own_pid = std::to_string(::getpid());
};

TEST_F(Client, FirstRunCreatesEverythingAndStopsInOrder) {
  const auto first = testing::run_client(user);
  ASSERT_EQ(first.exit_status, 0) << first.err;
  EXPECT_EQ(first.err, "");

  // No configuration exists yet, so the client has to write one with its defaults, built on the
  // service origin set at compile time.
  const std::string origin = VX_SERVICE_ORIGIN;
  const auto config_text = read_file(user.config_file());
  EXPECT_EQ(config_text,
            "sync_folder = \"" + (user.home / "Vellumox").string() +
                "\"\n"
                "api_url = \"" +
                origin + "/api/v1\"\nweb_url = \"" + origin +
                "\"\n"
                "poll_interval_secs = 30\nchunk_size = 5242880\nmax_concurrency = 3\n");
  EXPECT_TRUE(std::filesystem::is_directory(user.home / "Vellumox"));
  EXPECT_TRUE(std::filesystem::is_regular_file(user.config_dir() / "data" / "sync.db"));
  // A normal exit deletes the lock, unlike the fatal exits tested further down.
  EXPECT_FALSE(std::filesystem::exists(user.lock_file()));

  auto log = log_text();
  EXPECT_NE(log.find(started(first.pid)), std::string::npos) << log;
  const std::string record =
      " INFO vellumox_sync: sync_folder=" + (user.home / "Vellumox").string() + " api=" + origin +
      "/api/v1\n";
  EXPECT_NE(log.find(record), std::string::npos) << log;
  EXPECT_TRUE(last_line(log).ends_with(" INFO vellumox_sync: Vellumox Sync stopped")) << log;
  EXPECT_EQ(log.find("DEBUG"), std::string::npos);

  const auto second = testing::run_client(user);
  ASSERT_EQ(second.exit_status, 0) << second.err;
  // The second start must use the existing configuration without rewriting it.
  EXPECT_EQ(read_file(user.config_file()), config_text);
  log = log_text();
  EXPECT_NE(log.find(started(second.pid)), std::string::npos) << log;
  // The search begins at the second run's start line, because the first run logged an identical
  // record that would otherwise match.
  EXPECT_NE(log.find(record, log.find(started(second.pid))), std::string::npos) << log;
  EXPECT_TRUE(last_line(log).ends_with("Vellumox Sync stopped")) << log;
}

TEST_F(Client, KeepsItsFilesToTheUser) {
  // Whatever the session's umask lets through, and whatever an older run
  // left readable by others.
  const mode_t saved = ::umask(0);
  // Uses lstat so that a link would be judged itself and not its target. The mask keeps the nine
  // permission bits and drops the file type.
  const auto mode_of = [](const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
  };
  // The first pass checks the modes the client creates with, the second that it tightens files and
  // folders which already exist. With the umask at 0, private modes can come only from the client
  // itself.
  for (const bool earlier_run : {false, true}) {
    SCOPED_TRACE(earlier_run ? "tightened at start-up" : "created private");
    testing::TestUser fresh;
    if (earlier_run) {
      write_file(fresh.config_file(), with_home(kRequired));
      write_file(fresh.log_dir() / "vellumox.log.2020-01-01", "old lines\n");
      std::filesystem::create_directories(fresh.config_dir() / "data");
      for (const auto& folder :
           {fresh.config_dir(), fresh.log_dir(), fresh.config_dir() / "data"}) {
        ::chmod(folder.c_str(), 0755);
      }
      ::chmod(fresh.config_file().c_str(), 0644);
      ::chmod((fresh.log_dir() / "vellumox.log.2020-01-01").c_str(), 0644);
    }

    const auto run = testing::run_client(fresh);
    ASSERT_EQ(run.exit_status, 0) << run.err;

    std::vector<std::filesystem::path> folders = {fresh.config_dir(), fresh.log_dir(),
                                                  fresh.config_dir() / "data"};
    // These two are checked only when the client had to create them; in the other pass the test's
    // own set-up made them.
    if (!earlier_run) {
      folders.push_back(fresh.config_home / "vellumox");
      folders.push_back(fresh.config_home / "vellumox" / "Vellumox Sync");
    }
    for (const auto& folder : folders) {
      EXPECT_EQ(mode_of(folder), 0700u) << folder;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fresh.config_dir())) {
      if (entry.is_regular_file()) {
        EXPECT_EQ(mode_of(entry.path()), 0600u) << entry.path();
      }
    }
    // Shows that the database was there to be scanned, so the loop above did not pass for want of
    // files.
    EXPECT_TRUE(std::filesystem::exists(fresh.config_dir() / "data" / "sync.db"));
  }
  ::umask(saved);
}

TEST_F(Client, RefusesAConfigurationItCannotUseAndLeavesTheFile) {
  const std::string required = kRequired;
  // Each text is a complete file with one thing wrong, and the second member is the part of the
  // message that names the key at fault.
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"sync_folder = \"{home}/V\"\napi_url = \"https://example.test/api/v1\"\n",
       "missing field `web_url`"},
      {"", "missing field `sync_folder`"},
      {required + "poll_interval_secs = -1\n", "`poll_interval_secs`: -1"},
      {required + "poll_interval_secs = \"30\"\n", "`poll_interval_secs`: expected"},
      {required + "poll_interval_secs = 0\n", "`poll_interval_secs`: 0"},
      {required + "max_concurrency = 0\n", "`max_concurrency`: 0"},
      // Tokens would travel in clear text to another machine.
      {"sync_folder = \"{home}/Vellumox\"\napi_url = \"http://example.test/api/v1\"\n"
       "web_url = \"https://example.test\"\n",
       "`api_url` must be an https:// address"},
  };
  for (const auto& c : cases) {
    const auto text = with_home(c.text);
    SCOPED_TRACE(text);
    // From the second case on, the lock of the previous run is still there. Its process has ended,
    // so the client must take it over before it reaches the configuration.
    write_file(user.config_file(), text);
    const auto run = testing::run_client(user);
    // A fatal start-up failure exits with 2, while a refused second instance exits with 1.
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_TRUE(run.err.starts_with("failed to load config: Configuration error: ")) << run.err;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    EXPECT_EQ(read_file(user.config_file()), text);
    // The start line reached the log before the failure; the failure did not.
    const auto log = log_text();
    EXPECT_TRUE(log.ends_with(started(run.pid))) << log;
    // Fatal failures leave the lock for the next start to take over.
    EXPECT_EQ(read_file(user.lock_file()), std::to_string(run.pid));
  }
}

TEST_F(Client, StopsAtTheFirstFatalStepItCannotPass) {
  write_file(user.config_file(), with_home(kRequired));
  // The obstacles are set up in the order the client meets them: sync folder, data folder,
  // database. Each is removed before the next one, so each run gets exactly one step further.
  write_file(user.home / "Vellumox", "a file where the sync folder belongs");
  auto run = testing::run_client(user);
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_TRUE(run.err.starts_with("cannot create sync folder: IO error on " +
                                  (user.home / "Vellumox").string() + ": "))
      << run.err;
  // The record with the settings is written before the sync folder is created, so it is in the log
  // although that step failed.
  EXPECT_NE(log_text().find(" INFO vellumox_sync: sync_folder="), std::string::npos);

  std::filesystem::remove(user.home / "Vellumox");
  write_file(user.config_dir() / "data", "a file where the data folder belongs");
  run = testing::run_client(user);
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_TRUE(run.err.starts_with("cannot resolve data dir: IO error on ")) << run.err;

  std::filesystem::remove(user.config_dir() / "data");
  // A folder cannot be opened as a database file, while the data folder around it is fine, so the
  // failure moves on to the last step.
  std::filesystem::create_directories(user.config_dir() / "data" / "sync.db");
  run = testing::run_client(user);
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_TRUE(run.err.starts_with("cannot open database: ")) << run.err;
}

TEST_F(Client, SecondInstanceIsRefusedAndTheLockIsLeftAlone) {
  write_file(user.lock_file(), own_pid);
  const auto run = testing::run_client(user);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "Error: Vellumox Sync is already running (pid " + own_pid + "). Delete " +
                         user.lock_file().string() + " if this is wrong.\n");
  EXPECT_EQ(read_file(user.lock_file()), own_pid);
  // Neither the configuration nor the log folder exists, which shows that the lock is checked
  // before anything else is created.
  EXPECT_FALSE(std::filesystem::exists(user.config_file()));
  EXPECT_FALSE(std::filesystem::exists(user.log_dir()));
}

TEST_F(Client, TakesOverAStaleLock) {
  // Once waited for, the child's pid belongs to no process. Without the wait it would remain as a
  // zombie, and its pid would still exist.
  const pid_t ended = ::fork();
  if (ended == 0) {
    ::_exit(0);
  }
  ::waitpid(ended, nullptr, 0);
  // The last value is 2^32, one more than an unsigned 32-bit pid can hold. It has to count as
  // unreadable and not wrap around to 0.
  for (const std::string& content :
       {std::to_string(ended), std::string("garbage"), std::string("4294967296")}) {
    write_file(user.lock_file(), content);
    const auto run = testing::run_client(user);
    EXPECT_EQ(run.exit_status, 0) << content << ": " << run.err;
    EXPECT_FALSE(std::filesystem::exists(user.lock_file()));
    EXPECT_NE(log_text().find(started(run.pid)), std::string::npos);
  }
}

TEST_F(Client, UnregisterRunsTheCleanUpWhereverItStands) {
  write_file(user.lock_file(), own_pid);  // a running instance does not stop it
  for (const auto& args : {std::vector<std::string>{"--unregister"},
                           std::vector<std::string>{"--sync", "--unregister"}}) {
    const auto run = testing::run_client(user, args);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err,
              "unregistering cloud provider...\ncloud provider unregistered successfully\n");
    // The clean-up neither takes nor deletes the lock, and it does not write a default
    // configuration.
    EXPECT_EQ(read_file(user.lock_file()), own_pid);
    EXPECT_FALSE(std::filesystem::exists(user.config_file()));
  }
}

TEST_F(Client, LogsToStandardOutputWhenTheLogFolderCannotBeMade) {
  // A plain file at this path makes creating the folder fail. That is not fatal: the same records
  // go to standard output.
  write_file(user.log_dir(), "a file where the log folder belongs");
  const auto run = testing::run_client(user);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.out.find(started(run.pid)), std::string::npos) << run.out;
  EXPECT_TRUE(last_line(run.out).ends_with("Vellumox Sync stopped")) << run.out;
}

TEST_F(Client, StopsWhenTodaysLogFileCannotBeOpened) {
  const auto now = std::chrono::system_clock::now();
  // Tomorrow's name is blocked too, in case midnight UTC passes before the client opens its log.
  for (const auto day : {now, now + std::chrono::hours(24)}) {
    std::filesystem::create_directories(user.log_dir() /
                                        log::DailyFile::file_name("vellumox.log", day));
  }
  const auto run = testing::run_client(user);
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_TRUE(run.err.starts_with("initializing rolling file appender failed: ")) << run.err;

  // Logging is set up before the clean-up runs, so the same obstacle stops --unregister as well.
  const auto cleanup = testing::run_client(user, {"--unregister"});
  EXPECT_EQ(cleanup.exit_status, 2);
  EXPECT_TRUE(cleanup.err.starts_with("initializing rolling file appender failed: "))
      << cleanup.err;
}

}  // namespace
}  // namespace vx
