// What process lookup and the user's SID promise, run against the facility of
// the OS the test runs on (there is no simulation of either).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/process_lookup.h"
#include "platform/user_sid.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vx::platform {
namespace {

struct ProcessCase {
  const char* name;
  std::function<std::uint32_t()> pid;
  bool running;
};

void PrintTo(const ProcessCase& c, std::ostream* out) {
  *out << c.name;
}

std::vector<ProcessCase> process_cases() {
  std::vector<ProcessCase> cases{
      {"ThisProcess", [] { return current_process_id(); }, true},
      {"IdZero", [] { return 0u; }, false},
      {"HugeId", [] { return 0xFFFFFFF0u; }, false},
      {"LargestId", [] { return 0xFFFFFFFFu; }, false},
  };
#ifndef _WIN32
  // Linux only: init is not ours to signal and still runs; an id above
  // INT_MAX would address a process group (or every process).
  cases.push_back({"InitOfAnotherUser", [] { return 1u; }, true});
  cases.push_back({"AboveIntMax", [] { return 2147483648u; }, false});
#endif
  return cases;
}

class ProcessLookup : public ::testing::TestWithParam<ProcessCase> {};

TEST_P(ProcessLookup, AnswersWhetherTheIdRuns) {
  const auto pid = GetParam().pid();
  EXPECT_EQ(process_is_running(pid), GetParam().running) << pid;
}

INSTANTIATE_TEST_SUITE_P(Ids, ProcessLookup, ::testing::ValuesIn(process_cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(CurrentProcessId, IsTheIdTheOsGaveThisProcess) {
#ifdef _WIN32
  EXPECT_EQ(current_process_id(), GetCurrentProcessId());
#else
  EXPECT_EQ(current_process_id(), static_cast<std::uint32_t>(::getpid()));
#endif
}

// A child process that has ended by the time the object is made.
#ifdef _WIN32
// Its handle stays open, so its id is not yet free for another process.
class EndedProcess {
 public:
  EndedProcess() {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::wstring command = L"cmd.exe /c exit 0";
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &info)) {
      ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
      return;
    }
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    pid_ = info.dwProcessId;
    WaitForSingleObject(process_, INFINITE);
  }
  ~EndedProcess() {
    if (process_ != nullptr) {
      CloseHandle(process_);
    }
  }
  EndedProcess(const EndedProcess&) = delete;
  EndedProcess& operator=(const EndedProcess&) = delete;
  std::uint32_t pid() const { return pid_; }

 private:
  HANDLE process_ = nullptr;
  std::uint32_t pid_ = 0;
};
#else
// Reaped, so nothing of it is left.
class EndedProcess {
 public:
  EndedProcess() {
    const pid_t child = ::fork();
    if (child == 0) {
      ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    pid_ = static_cast<std::uint32_t>(child);
  }
  std::uint32_t pid() const { return pid_; }

 private:
  std::uint32_t pid_ = 0;
};
#endif

TEST(ProcessLookupOfAChild, AnEndedProcessDoesNotRun) {
  const EndedProcess ended;
  ASSERT_NE(ended.pid(), 0u);
  EXPECT_NE(ended.pid(), current_process_id());
  EXPECT_FALSE(process_is_running(ended.pid())) << ended.pid();
}

// "S-1-" then one or more "-number" parts after the revision.
bool well_formed_sid(const std::string& sid) {
  if (sid.rfind("S-1-", 0) != 0) {
    return false;
  }
  bool digit_seen = false;
  for (std::size_t i = 4; i < sid.size(); ++i) {
    if (sid[i] == '-') {
      if (!digit_seen) {
        return false;
      }
      digit_seen = false;
    } else if (sid[i] >= '0' && sid[i] <= '9') {
      digit_seen = true;
    } else {
      return false;
    }
  }
  return digit_seen;
}

TEST(ProcessUserSid, IsAWellFormedSidThatStaysTheSame) {
  const auto source = make_process_user_sid_source();
  const auto sid = source->current_user_sid();
  ASSERT_TRUE(sid.ok()) << sid.error().display();
  EXPECT_TRUE(well_formed_sid(*sid)) << *sid;
  EXPECT_EQ(make_process_user_sid_source()->current_user_sid().value_or(""), *sid);
#ifndef _WIN32
  // Linux only: the form Windows gives a Unix user.
  EXPECT_EQ(*sid, "S-1-22-1-" + std::to_string(::getuid()));
#endif
}

}  // namespace
}  // namespace vx::platform
