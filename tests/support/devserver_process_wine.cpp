// The devserver of a Windows test under Wine: started and stopped on the
// Linux side by the devserver host that runs this test, over its loopback
// control address in VX_DEVSERVER_HOST.
#include <httplib.h>
#include <windows.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "support/devserver.h"
#include "support/devserver_process.h"

namespace vx::testing {
namespace {

using nlohmann::json;

std::string host_origin() {
  const char* origin = std::getenv("VX_DEVSERVER_HOST");
  if (origin == nullptr || *origin == '\0') {
    throw DevServerError("VX_DEVSERVER_HOST is not set: run this test through vx-devserver-host");
  }
  return origin;
}

json post(const std::string& path, const json& body) {
  httplib::Client client(host_origin());
  client.set_connection_timeout(10);
  client.set_read_timeout(60);
  const auto result = client.Post(path, body.dump(), "application/json");
  if (!result) {
    throw DevServerError("devserver host " + path + ": " + httplib::to_string(result.error()));
  }
  if (result->status != 200) {
    throw DevServerError("devserver host " + path + ": " + result->body);
  }
  try {
    return json::parse(result->body);
  } catch (const json::exception& e) {
    throw DevServerError("devserver host " + path + ": bad answer: " + e.what());
  }
}

class HostedServer final : public DevServerProcess {
 public:
  explicit HostedServer(std::int64_t id) : id_(id) {}
  ~HostedServer() override {
    try {
      post("/stop", {{"id", id_}});
    } catch (const DevServerError&) {
      // The host stops every server it started when the test ends.
    }
  }

 private:
  std::int64_t id_;
};

}  // namespace

LaunchedServer launch_devserver(const std::vector<std::string>& args,
                                const std::filesystem::path& log_path) {
  const json answer = post("/start", {{"args", args}, {"log", server_side_path(log_path)}});
  LaunchedServer launched{std::make_unique<HostedServer>(answer.at("id").get<std::int64_t>()),
                          std::nullopt};
  if (answer.at("line").is_string()) {
    launched.first_line = answer["line"].get<std::string>();
  }
  return launched;
}

std::string server_side_path(const std::filesystem::path& path) {
  // Wine's own export for exactly this question; it is absent on Windows,
  // where these tests do not run.
  using UnixName = char*(__cdecl*)(const wchar_t*);
  const auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (unix_name == nullptr) {
    throw DevServerError("not running under Wine: no devserver host can reach " + path.string());
  }
  char* name = unix_name(std::filesystem::absolute(path).wstring().c_str());
  if (name == nullptr) {
    throw DevServerError("Wine has no Linux name for " + path.string());
  }
  std::string result = name;
  ::HeapFree(::GetProcessHeap(), 0, name);
  return result;
}

}  // namespace vx::testing
