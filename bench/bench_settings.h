// Where the benchmarks find their inputs. bench/run.sh prepares the data,
// starts the service and names both in VX_BENCH_* environment variables, so
// that each run of vx_bench measures only the client's own work.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vx::bench {

// The variable's value; nothing when it is unset or empty.
std::optional<std::string> setting(const char* name);

// The variable as a whole number; `fallback` when it is unset. A value that
// is not a whole number is reported on standard error and ends the process.
std::uint64_t number_setting(const char* name, std::uint64_t fallback);

}  // namespace vx::bench
