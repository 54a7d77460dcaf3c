/*
 * Starts the client program as a child process under a test user's folders, waits for it to end
 * and returns its exit status and output. The child's two output streams go to files, not pipes,
 * so heavy output cannot fill a pipe and block it. Those files are read after the wait, when they
 * are complete.
 */
#include "main/run_client.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>

extern char** environ;

namespace vx::testing {
namespace {

bool is_user_variable(const char* entry) {
  for (const char* name : {"HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME="}) {
    if (std::strncmp(entry, name, std::strlen(name)) == 0) {
      return true;
    }
  }
  return false;
}

// The user's three entries replace the inherited ones instead of joining them, so the child never
// sees two values for one of these names.
std::vector<std::string> environment_for(const TestUser& user) {
  std::vector<std::string> env = {"HOME=" + user.home.string(),
                                  "XDG_CONFIG_HOME=" + user.config_home.string(),
                                  "XDG_DATA_HOME=" + user.data_home.string()};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!is_user_variable(*entry)) {
      env.emplace_back(*entry);
    }
  }
  return env;
}

// The result borrows the characters of `texts`, which must outlive it unchanged. The closing null
// marks the end of the array for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& text : texts) {
    out.push_back(text.data());
  }
  out.push_back(nullptr);
  return out;
}

}  // namespace

ClientRun run_client(const TestUser& user, const std::vector<std::string>& args) {
  const auto out_path = user.root / "client.out";
  const auto err_path = user.root / "client.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addchdir_np(&actions, user.root.c_str());

  std::vector<std::string> argv_texts = {VX_CLIENT_BINARY};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  auto env_texts = environment_for(user);
  auto argv = pointers(argv_texts);
  auto envp = pointers(env_texts);

  ClientRun run;
  pid_t pid = -1;
  const int spawned =
      posix_spawn(&pid, VX_CLIENT_BINARY, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number directly, so strerror takes that and not errno.
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << VX_CLIENT_BINARY << ": " << std::strerror(spawned);
    return run;
  }
  run.pid = pid;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) {
    run.exit_status = WEXITSTATUS(status);
  }
  run.out = read_file(out_path);
  run.err = read_file(err_path);
  return run;
}

}  // namespace vx::testing
