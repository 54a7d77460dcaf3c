/*
 * Runs a child process with its output and error streams tied to two pipes and gathers what it
 * wrote, along with its exit code. Windows hands a child one command line string, so the program
 * and each argument are quoted before they are joined. The order after the start matters: the
 * parent drops its own write ends, reads both pipes to their end, and only then waits for the exit
 * code.
 */
#include "platform/windows/child_process.h"

#include <windows.h>

#include <thread>

#include "platform/windows/file_system.h"
#include "platform/windows/wide_text.h"

namespace vx::platform::windows {
namespace {

struct Pipe {
  Handle read;
  Handle write;
};

bool make_pipe(Pipe& pipe) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 0)) {
    return false;
  }
  pipe.read.reset(read);
  pipe.write.reset(write);
  // Only the child's end is inherited.
  return SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
}

void drain(HANDLE pipe, std::string& into) {
  char buffer[4096];
  DWORD got = 0;
  // ReadFile fails with a broken pipe once the last write end is closed, and that ends the loop.
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    into.append(buffer, got);
  }
}

}  // namespace

std::wstring quote_argument(std::wstring_view argument) {
  // An empty argument must get quotes too, or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    return std::wstring(argument);
  }
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // One backslash before a quote becomes three: two read back as the backslash, the third
      // escapes the quote.
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

std::filesystem::path system_program(std::wstring_view name) {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  // A length of MAX_PATH or more is the size needed, not the size written, so the buffer then
  // holds no usable path.
  if (length == 0 || length >= MAX_PATH) {
    return std::filesystem::path(L"C:\\Windows\\System32") / name;
  }
  return std::filesystem::path(std::wstring(folder, length)) / name;
}

Result<ProcessOutput, std::string> run_captured(const std::filesystem::path& program,
                                                const std::vector<std::string>& arguments) {
  std::wstring command_line = quote_argument(program.native());
  for (const auto& argument : arguments) {
    command_line += L" " + quote_argument(to_wide(argument));
  }
  Pipe out;
  Pipe error;
  if (!make_pipe(out) || !make_pipe(error)) {
    return err(error_text(GetLastError()));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = INVALID_HANDLE_VALUE;
  startup.hStdOutput = out.write.get();
  startup.hStdError = error.write.get();
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, hence the mutable data().
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
    return err(error_text(GetLastError()));
  }
  Handle process_handle(process.hProcess);
  Handle thread_handle(process.hThread);
  // The child holds its own copies; ours would keep the pipes open forever.
  out.write.reset();
  error.write.reset();

  ProcessOutput result;
  std::thread error_reader([&] { drain(error.read.get(), result.standard_error); });
  drain(out.read.get(), result.standard_output);
  // The thread appends to result.standard_error, so it must end before result is returned.
  error_reader.join();
  WaitForSingleObject(process_handle.get(), INFINITE);
  // Starting at 1 makes a failed query count as failure.
  DWORD code = 1;
  GetExitCodeProcess(process_handle.get(), &code);
  result.success = code == 0;
  result.status_text = "exit code: " + std::to_string(code);
  return result;
}

}  // namespace vx::platform::windows
