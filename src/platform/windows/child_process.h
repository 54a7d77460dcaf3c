// Runs a program of the system to its end without a console window,
// capturing both output streams.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "error/result.h"
#include "platform/subst.h"

namespace vx::platform::windows {

// `argument` quoted so that CommandLineToArgvW (and the C runtime) read it
// back verbatim: backslashes are literal except before a quote.
std::wstring quote_argument(std::wstring_view argument);

// `name` in the system folder (System32): a program of the system is never
// looked up in the current or the program's folder, where another file of
// that name could stand.
std::filesystem::path system_program(std::wstring_view name);

// Runs `program` with `arguments` (UTF-8) and waits for it to end; reader
// threads drain both pipes, so a full pipe never stalls it. An error (the
// system's text) iff it could not be started.
Result<ProcessOutput, std::string> run_captured(const std::filesystem::path& program,
                                                const std::vector<std::string>& arguments);

}  // namespace vx::platform::windows
