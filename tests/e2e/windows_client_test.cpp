// The real Windows program, vellumox-sync.exe, run under Wine with the
// terminal tray against a devserver on this machine: a user signs in, a file
// goes up, a file comes down, and "Quit" ends the program cleanly.
//
// A Linux test program: the Windows build's test run starts it with
// VX_WINDOWS_CLIENT (the .exe), VX_WINE_PREFIX (a prefix of its own) and
// VX_WINE_RUN (scripts/wine-run.sh).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>

#include "e2e/client_process.h"
#include "support/devserver.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using testing::ClientProcess;

std::string required_env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool wait_until(const std::function<bool()>& done) {
  return testing::poll_until(done, std::chrono::seconds(90), std::chrono::milliseconds(100));
}

// The Windows user's profile folder inside the prefix.
std::optional<fs::path> profile_dir(const fs::path& prefix) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(prefix / "drive_c" / "users", ec)) {
    if (entry.is_directory() && entry.path().filename() != "Public") {
      return entry.path();
    }
  }
  return std::nullopt;
}

class WindowsClient : public ::testing::Test {
 protected:
  void SetUp() override {
    exe_ = required_env("VX_WINDOWS_CLIENT");
    prefix_ = required_env("VX_WINE_PREFIX");
    wine_run_ = required_env("VX_WINE_RUN");
    ASSERT_FALSE(exe_.empty() || prefix_.empty() || wine_run_.empty())
        << "run through the Windows build's test run (VX_WINDOWS_CLIENT, VX_WINE_PREFIX, "
           "VX_WINE_RUN)";
    // The first run creates the prefix, and with it the user's profile.
    run_in_wine({"cmd", "/c", "exit", "0"});
    const auto profile = profile_dir(prefix_);
    ASSERT_TRUE(profile) << "no user profile in " << prefix_;
    profile_ = *profile;
    // Nothing of an earlier run: its configuration, database, folder and sign-in.
    fs::remove_all(config_dir());
    fs::remove_all(folder());
    run_in_wine({"reg", "delete", "HKCU\\Software\\Wine\\Credential Manager", "/f"});
  }

  fs::path config_dir() const {
    return profile_ / "AppData" / "Roaming" / "vellumox" / "Vellumox Sync" / "config";
  }
  fs::path folder() const { return profile_ / "Vellumox"; }
  std::string log() const { return testing::log_text(config_dir() / "logs"); }

  // Runs a Windows program in the prefix and waits for it; its status.
  int run_in_wine(const std::vector<std::string>& args) {
    std::string command = "\"" + wine_run_.string() + "\" \"" + prefix_.string() + "\"";
    for (const auto& arg : args) {
      command += " \"" + arg + "\"";
    }
    return std::system((command + " >/dev/null 2>&1").c_str());
  }

  ClientProcess start_client() {
    testing::ClientOptions options;
    options.binary = wine_run_;
    options.args = {prefix_.string(), exe_.string()};
    return ClientProcess(user_, options);
  }

  std::optional<std::string> remote_bytes(testing::DevServer& server, const std::string& name) {
    for (const auto& file : server.list_files(testing::kDemoEmail, true)) {
      if (file.file_name == name) {
        return file.bytes;
      }
    }
    return std::nullopt;
  }

  fs::path exe_, prefix_, wine_run_, profile_;
  testing::TestUser user_;
};

TEST_F(WindowsClient, SignsInSyncsBothWaysAndQuits) {
  testing::DevServerOptions options;
  options.auto_approve = true;
  options.device_interval_secs = 1;
  auto server = testing::DevServer::start(options);
  // The Windows path of the folder, as the configuration file names it.
  testing::write_file(config_dir() / "config.toml",
                      "sync_folder = 'C:\\users\\" + profile_.filename().string() +
                          "\\Vellumox'\napi_url = \"" + server->api_url() + "\"\nweb_url = \"" +
                          server->origin() + "\"\npoll_interval_secs = 1\n");

  ClientProcess client = start_client();
  ASSERT_TRUE(client.wait_for("item 1: Login required (disabled)")) << client.errors();
  client.type("Login to VELLUMOX...");
  ASSERT_TRUE(client.wait_for("item 1: All files synced (disabled)")) << log();

  // Names beyond ASCII, in a subfolder, both ways: the Windows side speaks
  // UTF-16 and the service UTF-8.
  const std::string local_name = "notes/\u00e9t\u00e9 \u65e5\u672c.txt";
  fs::create_directories(folder() / "notes");
  testing::write_file(folder() / local_name, "written on the Windows side");
  EXPECT_TRUE(wait_until([&] {
    return remote_bytes(*server, local_name) == "written on the Windows side";
  })) << log();

  const std::string remote_name = "from the service \u00fc\u20ac.txt";
  server->put_file(testing::kDemoEmail, remote_name, "written on the service");
  const fs::path arrived = folder() / remote_name;
  EXPECT_TRUE(wait_until([&] {
    return fs::exists(arrived) && testing::read_file(arrived) == "written on the service";
  })) << log();

  client.type("Quit Vellumox");
  EXPECT_EQ(client.wait_exit(), 0) << client.errors();
  const std::string text = log();
  EXPECT_TRUE(testing::last_line(text).ends_with(" INFO vellumox_sync: Vellumox Sync stopped"))
      << text;
  // Wine has no cldapi.dll: start-up took the drive-letter outcome.
  EXPECT_NE(text.find(" INFO vellumox_sync::cloud_provider: Cloud Filter API not supported, "
                      "using legacy drive"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace vx
