// The client's storage transfers of one large file against a pre-signed
// address of the devserver (reference: curl PUT/GET of the same address).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "api/api_client.h"
#include "bench_settings.h"
#include "fixed_session.h"
#include "runtime/block_on.h"
#include "runtime/runtime.h"

namespace vx::bench {
namespace {

// Lets a unique_ptr close a C file on every way out of a scope. unique_ptr does not call its
// deleter for a null pointer, so a failed fopen never reaches fclose.
struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The runtime and a client without a sign-in: storage addresses carry
// their own authorisation.
struct StorageClient {
  // Declared before `api` and so destroyed after it: the client was created with this runtime's
  // handle.
  Runtime runtime;
  ApiClient api;
};

// Gives nothing, with the error already set on `state`, when the service address is missing or the
// runtime fails to start.
std::optional<StorageClient> storage_client(benchmark::State& state) {
  const auto api_url = setting("VX_BENCH_API_URL");
  auto runtime = Runtime::start();
  if (!api_url || !runtime) {
    state.SkipWithError("VX_BENCH_API_URL is not set or the runtime did not start");
    return std::nullopt;
  }
  // Pre-signed addresses are the whole authorisation: no session needed.
  auto api =
      ApiClient::create(runtime->handle(), *api_url, std::make_shared<bench::FixedSession>());
  return StorageClient{std::move(runtime).value(), std::move(api)};
}

void BM_Upload(benchmark::State& state) {
  const auto url = setting("VX_BENCH_UPLOAD_URL");
  const auto file = setting("VX_BENCH_TRANSFER_FILE");
  auto client = storage_client(state);
  if (!url || !file || !client) {
    state.SkipWithError("VX_BENCH_UPLOAD_URL or VX_BENCH_TRANSFER_FILE is not set");
    return;
  }
  const auto size = std::filesystem::file_size(*file);
  for (auto _ : state) {
    // The upload takes ownership of the stream, so each pass opens a new one. The length travels
    // separately as `size`, read once before the loop.
    auto body = std::make_unique<std::ifstream>(*file, std::ios::binary);
    auto sent = block_on(client->runtime.handle(),
                         client->api.upload_to_storage(*url, std::move(body), size));
    // There are two layers of failure: an empty outer result means the task itself failed and has
    // no error to show, while the inner one carries the transfer's own error.
    if (!sent || !*sent) {
      state.SkipWithError(sent ? sent->error().display().c_str() : "the upload task failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_Upload)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Download(benchmark::State& state) {
  const auto url = setting("VX_BENCH_DOWNLOAD_URL");
  const auto target = setting("VX_BENCH_DOWNLOAD_TO");
  auto client = storage_client(state);
  if (!url || !target || !client) {
    state.SkipWithError("VX_BENCH_DOWNLOAD_URL or VX_BENCH_DOWNLOAD_TO is not set");
    return;
  }
  // Lives outside the loop because the byte rate needs it afterwards. Each pass starts it again at
  // zero, so it holds the size of one download, which is then multiplied by the number of passes.
  std::uint64_t received = 0;
  for (auto _ : state) {
    std::unique_ptr<std::FILE, CloseFile> out(std::fopen(target->c_str(), "wb"));
    if (!out) {
      state.SkipWithError("cannot create VX_BENCH_DOWNLOAD_TO");
      return;
    }
    received = 0;
    auto sink = [&](std::string_view chunk) -> SyncResult<void> {
      // fwrite reports fewer bytes than it was given when a write fails, for example on a full
      // disk. That becomes an error, and only chunks written whole are counted.
      if (std::fwrite(chunk.data(), 1, chunk.size(), out.get()) != chunk.size()) {
        return err(SyncError::io(*target, "short write"));
      }
      received += chunk.size();
      return {};
    };
    // The sink refers to `out` and `received` in this scope, which works because block_on returns
    // only after the download has ended.
    auto fetched = block_on(client->runtime.handle(),
                            client->api.download_from_storage(*url, std::move(sink)));
    // stdio may still hold the last bytes in its buffer, so the flush brings a late write error to
    // light and puts that write inside the measured time. A failed flush after a good download
    // gets the general message.
    if (!fetched || !*fetched || std::fflush(out.get()) != 0) {
      state.SkipWithError(fetched && !*fetched ? fetched->error().display().c_str()
                                               : "the download failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * received));
}
BENCHMARK(BM_Download)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vx::bench
