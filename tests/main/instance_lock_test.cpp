/*
 * Covers the lock file from parsing its text to taking, refusing and releasing it. The fixture
 * redirects the user's folders to a throw-away user, so acquire_instance_lock, which takes no
 * path, works on a file the test can prepare and read. What decides between refusal and take-over
 * is whether the recorded pid belongs to a living process, so the tests need one pid that is alive
 * and one that has ended.
 */
#include "main/instance_lock.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "config/test_user.h"
#include "platform/process_lookup.h"

namespace vx {
namespace {

using testing::read_file;
using testing::write_file;

#ifdef _WIN32
// Another process of this program, started suspended so that it never runs:
// alive until ended (Windows has no process that is always there, as init
// is on Linux).
class OtherProcess {
 public:
  OtherProcess() {
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    EXPECT_TRUE(CreateProcessW(program, nullptr, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                               nullptr, &startup, &info_));
  }
  ~OtherProcess() {
    end();
    CloseHandle(info_.hThread);
  }
  OtherProcess(const OtherProcess&) = delete;
  OtherProcess& operator=(const OtherProcess&) = delete;

  std::uint32_t id() const { return info_.dwProcessId; }
  // Ends it and waits until it has.
  void end() {
    // The handle doubles as the "not yet ended" mark, so the destructor can call end again after
    // an explicit call without closing it twice.
    if (info_.hProcess != nullptr) {
      TerminateProcess(info_.hProcess, 0);
      // TerminateProcess only starts the termination and returns, so without the wait the process
      // could still be found alive.
      WaitForSingleObject(info_.hProcess, INFINITE);
      CloseHandle(info_.hProcess);
      info_.hProcess = nullptr;
    }
  }

 private:
  PROCESS_INFORMATION info_{};
};

// The id of a process that has ended, with no handle to it left open.
std::uint32_t ended_process_id() {
  OtherProcess child;
  child.end();
  // The id stays readable because end clears only the process handle, not the rest of info_.
  return child.id();
}
#else
// The id of a process that has ended and been reaped.
std::uint32_t ended_process_id() {
  const pid_t child = ::fork();
  if (child == 0) {
    ::_exit(0);
  }
  ::waitpid(child, nullptr, 0);
  // The wait above matters: an unreaped child stays as a zombie whose pid still exists.
  return static_cast<std::uint32_t>(child);
}
#endif

TEST(ParseLockPid, AcceptsOptionalPlusAndDigitsWithinUnsigned32Bits) {
  struct Case {
    std::string_view text;
    std::optional<std::uint32_t> pid;
  };
  // White space is trimmed in its Unicode sense, including the no-break and ideographic spaces,
  // but only at the ends. 4294967295 is 2^32 - 1, the largest value that fits; one more gives no
  // pid instead of wrapping to 0.
  const Case cases[] = {
      {"4812", 4812},
      {"  4812 \n", 4812},
      {"\t\r\n4812\u00a0\u3000", 4812},
      {"+4812", 4812},
      {"004812", 4812},
      {"0", 0},
      {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"-5", std::nullopt},
      {"++5", std::nullopt},
      {"+ 5", std::nullopt},
      {"48 12", std::nullopt},
      {"4812x", std::nullopt},
      {"abc", std::nullopt},
      {"\xd9\xa1", std::nullopt},  // an Arabic-Indic digit is not a decimal digit here
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_lock_pid(c.text), c.pid) << ::testing::PrintToString(std::string(c.text));
  }
}

class InstanceLock : public ::testing::Test {
 protected:
  testing::TestUser user;
  // Declared after user because it is built from it, and so it is destroyed first.
  testing::ScopedUser as_user{user};
  const std::string own_pid = std::to_string(platform::current_process_id());
};

TEST_F(InstanceLock, TakesAFreeLockAndReleasesIt) {
  auto lock = acquire_instance_lock();
  ASSERT_TRUE(lock) << lock.error();
  EXPECT_EQ(*lock, user.lock_file());
  EXPECT_EQ(read_file(user.lock_file()), own_pid);

  release_instance_lock(*lock);
  EXPECT_FALSE(std::filesystem::exists(user.lock_file()));
  release_instance_lock(*lock);  // nothing left to delete: no complaint
}

TEST_F(InstanceLock, RefusesWhileTheRecordedProcessLives) {
#ifdef _WIN32
  const OtherProcess other;
  const std::string other_pid = std::to_string(other.id());
#else
  // Pid 1 always exists on Linux and usually belongs to root, so a process this user may not
  // signal still has to count as alive.
  const std::string other_pid = "1";
#endif
  // The last form is read as the same pid despite the space, sign, zeros and newline. The message
  // shows the parsed number, "1" for " +0001", while the file keeps its original text.
  for (const std::string& held : {own_pid, other_pid, " +000" + other_pid + "\n"}) {
    write_file(user.lock_file(), held);
    auto lock = acquire_instance_lock();
    ASSERT_FALSE(lock);
    const auto pid = std::to_string(*parse_lock_pid(held));
    EXPECT_EQ(lock.error(), "Vellumox Sync is already running (pid " + pid + "). Delete " +
                                user.lock_file().string() + " if this is wrong.");
    EXPECT_EQ(read_file(user.lock_file()), held);
  }
}

TEST_F(InstanceLock, TakesOverStaleMalformedAndOversizedRecords) {
  // Some of these parse and still name no usable process: 0 is not an ordinary process id, and
  // 2147483648 is 2^31, which turns negative in a signed 32-bit pid.
  const std::string stale[] = {
      std::to_string(ended_process_id()),
      "",
      "letters",
      "-5",
      "4294967296",
      "0",
      "2147483648",
      "\xff\xfe",
  };
  for (const auto& content : stale) {
    // Replaces the test's own pid left by the previous round, which would otherwise be refused as
    // a running instance.
    write_file(user.lock_file(), content);
    auto lock = acquire_instance_lock();
    ASSERT_TRUE(lock) << ::testing::PrintToString(content) << ": " << lock.error();
    EXPECT_EQ(read_file(user.lock_file()), own_pid);
  }
}

TEST_F(InstanceLock, ReportsWhatKeepsItFromWritingTheLock) {
  // A file in place of a parent folder makes creating the configuration folder fail, and the
  // message must name that folder.
  write_file(user.config_home / "vellumox", "a file where a folder belongs");
  auto blocked = acquire_instance_lock();
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().starts_with("IO error on " + user.config_dir().string() + ": "))
      << blocked.error();

#ifndef _WIN32  // Windows always resolves the folder through the shell
  // Both variables have to go, since either one is enough to locate the configuration folder.
  testing::ScopedEnv home("HOME", std::nullopt);
  testing::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  auto unresolved = acquire_instance_lock();
  ASSERT_FALSE(unresolved);
  EXPECT_EQ(unresolved.error(), "Configuration error: Cannot resolve OS config directory");
#endif
}

}  // namespace
}  // namespace vx
