// The admin calls from a shell, for demos and manual tests.
#include <httplib.h>

#include <iostream>

#include "serve.h"

namespace vx::devserver {

// The result is an exit code: 0 for a 2xx answer, 1 for any other status or no answer at all, 2
// for wrong arguments.
int admin_command(const std::vector<std::string>& args) {
  std::string origin = "http://127.0.0.1:8417";
  std::size_t i = 0;
  if (args.size() >= 2 && args[0] == "--server") {
    origin = args[1];
    i = 2;
  }
  // METHOD and PATH are required and the body is optional. After "--server ORIGIN" `i` is 2, so
  // four or five arguments pass in total.
  if (args.size() < i + 2 || args.size() > i + 3) {
    std::cerr << "usage: vellumox-devserver admin [--server ORIGIN] METHOD PATH [JSON]\n"
                 "  e.g. admin POST /admin/users '{\"email\":\"a@b.test\",\"name\":\"A\"}'\n";
    return 2;
  }
  const std::string& method = args[i];
  const std::string& path = args[i + 1];
  const std::string body = args.size() == i + 3 ? args[i + 2] : "";
  if (method != "GET" && method != "DELETE" && method != "PUT" && method != "POST") {
    std::cerr << "vellumox-devserver admin: METHOD is GET, POST, PUT or DELETE\n";
    return 2;
  }
  httplib::Client client(origin);
  client.set_read_timeout(60);
  // Only PUT and POST send the body: PUT as plain bytes, which suits file contents, and POST as
  // JSON.
  httplib::Result result = method == "GET"      ? client.Get(path)
                           : method == "DELETE" ? client.Delete(path)
                           : method == "PUT"    ? client.Put(path, body, "application/octet-stream")
                                                : client.Post(path, body, "application/json");
  // True only when no response came, such as a refused connection or a timeout. An HTTP error
  // status goes on below, where its body is printed.
  if (!result) {
    std::cerr << "vellumox-devserver admin: " << method << " " << origin << path << ": "
              << httplib::to_string(result.error()) << std::endl;
    return 1;
  }
  std::cout << result->body << std::endl;
  return result->status >= 200 && result->status <= 299 ? 0 : 1;
}

}  // namespace vx::devserver
