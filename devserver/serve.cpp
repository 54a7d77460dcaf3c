#include "serve.h"

#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <thread>

#include "routes.h"
#include "stop_watcher.h"

namespace vx::devserver {
namespace {

// Idle keep-alive connections hold a worker each, and clients keep several.
constexpr std::size_t kWorkers = 64;

std::string origin_of(const std::string& host, int port) {
  const bool v6 = host.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace

int serve(const Options& options) {
  ::signal(SIGPIPE, SIG_IGN);
  httplib::Server server;
  std::atomic<bool> bound{false};
  std::atomic<bool> finished{false};
  // A stop may arrive before the server listens, when stop() would do
  // nothing. `bound` also orders the socket's creation before its closing by
  // stop() on this thread, which the uninstrumented httplib cannot show.
  StopWatcher watcher(options.exit_on_stdin_eof, [&server, &bound, &finished] {
    while (!finished && !(bound && server.is_running())) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (finished)
      return;
    server.stop();
    // Stopping waits for every worker, and an idle kept-alive connection
    // holds one for up to 5 s (a held request for as long as it is held).
    // A service told to stop goes down at once, as in an outage; what it
    // stored is in SQLite and survives the exit.
    for (int i = 0; i < 100 && !finished; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!finished) {
      std::cerr << "vellumox-devserver: stopped with connections open" << std::endl;
      std::_Exit(0);
    }
  });
  struct Finish {
    std::atomic<bool>& flag;
    ~Finish() { flag = true; }
  } finish{finished};

  auto opened = Service::open(options.service);
  if (!opened.ok()) {
    std::cerr << "vellumox-devserver: " << opened.reason() << std::endl;
    return 1;
  }
  Service& service = *opened.value();

  server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  server.set_payload_max_length(std::numeric_limits<std::size_t>::max());
  server.set_keep_alive_max_count(1000);
  // Small answers on a kept-alive connection must not wait for the peer's
  // delayed acknowledgement (about 40 ms each).
  server.set_tcp_nodelay(true);
  server.set_read_timeout(60);
  server.set_write_timeout(60);
  Router router(server, service.faults, std::cerr);
  add_device_routes(router, service);
  add_sync_routes(router, service);
  add_storage_routes(router, service);
  add_admin_routes(router, service);
  add_verification_page(router, service);
  router.finish();

  int port = options.port;
  if (port == 0) {
    port = server.bind_to_any_port(options.host);
  } else if (!server.bind_to_port(options.host, port)) {
    port = -1;
  }
  if (port <= 0) {
    std::cerr << "vellumox-devserver: cannot listen on " << options.host << ":" << options.port
              << std::endl;
    return 1;
  }
  bound = true;
  service.origin = origin_of(options.host, port);
  std::cout << "listening on " << service.origin << std::endl;
  std::cerr << "vellumox-devserver: listening on " << service.origin << ", data in "
            << options.service.data_dir.string() << std::endl;
  const bool clean = server.listen_after_bind();
  std::cerr << "vellumox-devserver: stopped" << std::endl;
  return clean ? 0 : 1;
}

}  // namespace vx::devserver
