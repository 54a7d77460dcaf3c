#include "runtime/runtime.h"

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "log/log.h"
#include "runtime/runtime_state.h"

namespace vx {
namespace {

void log_task_failure(std::exception_ptr failure) {
  if (!failure) {
    return;
  }
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    log::error(log::kApp, "asynchronous task failed: {}", e.what());
  } catch (...) {
    log::error(log::kApp, "asynchronous task failed");
  }
}

}  // namespace

Executor RuntimeHandle::executor() const {
  return state_->context.get_executor();
}

bool RuntimeHandle::stopped() const {
  std::shared_lock lock(state_->lifecycle);
  return state_->stopped;
}

void RuntimeHandle::spawn(Task<void> task) const {
  if_running([&] { asio::co_spawn(executor(), std::move(task), &log_task_failure); });
}

bool RuntimeHandle::if_running(detail::FunctionRef action) const {
  std::shared_lock lock(state_->lifecycle);
  if (state_->stopped) {
    return false;
  }
  action();
  return true;
}

Result<Runtime, std::string> Runtime::start() {
  auto state = std::make_shared<detail::RuntimeState>();
  Runtime runtime(state);  // joins whatever was started if a later thread fails
  try {
    for (int i = 0; i < kWorkerThreads; ++i) {
      state->workers.emplace_back([ctx = &state->context] { ctx->run(); });
    }
  } catch (const std::system_error& e) {
    return err(std::string(e.what()));
  }
  {
    std::lock_guard lock(state->mutex);
    for (const auto& worker : state->workers) {
      state->worker_ids.push_back(worker.get_id());
    }
  }
  return runtime;
}

Runtime::~Runtime() {
  if (!state_) {
    return;  // moved from
  }
  state_->work.reset();
  state_->context.stop();
  for (auto& worker : state_->workers) {
    if (worker.joinable()) {
      worker.join();
    }
  }
  {
    std::unique_lock lock(state_->lifecycle);
    state_->stopped = true;
  }
  // Destroys every task still pending (their frames, their timers, their
  // channel waits); the building blocks see `stopped` and touch nothing.
  state_->context.drop_pending();
  // Under wait_mutex so that no wait deregisters (and is freed) meanwhile.
  std::lock_guard lock(state_->wait_mutex);
  for (auto* wait : state_->block_on_waits) {
    wait->runtime_stopped();
  }
}

}  // namespace vx
