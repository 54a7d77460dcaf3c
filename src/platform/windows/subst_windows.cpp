// Runs "subst" with CreateProcessW: no console window, both output streams
// captured through pipes that reader threads drain, so a full pipe never
// stalls the program.
#include <windows.h>

#include <thread>

#include "platform/subst.h"
#include "platform/windows/file_system.h"
#include "platform/windows/wide_text.h"

namespace vx::platform {
namespace {

// One argument quoted so that CommandLineToArgvW (and the C runtime) read it
// back verbatim: backslashes are literal except before a quote.
std::wstring quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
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

struct Pipe {
  windows::Handle read;
  windows::Handle write;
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
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    into.append(buffer, got);
  }
}

class ProcessSubstRunner final : public SubstRunner {
 public:
  Result<ProcessOutput, std::string> run(const std::vector<std::string>& arguments) override {
    std::wstring command_line = L"subst.exe";
    for (const auto& argument : arguments) {
      command_line += L" " + quoted(windows::to_wide(argument));
    }
    Pipe out;
    Pipe error;
    if (!make_pipe(out) || !make_pipe(error)) {
      return err("cannot start subst: " + windows::error_text(GetLastError()));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = out.write.get();
    startup.hStdError = error.write.get();
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &process)) {
      return err("cannot start subst: " + windows::error_text(GetLastError()));
    }
    windows::Handle process_handle(process.hProcess);
    windows::Handle thread_handle(process.hThread);
    // The child holds its own copies; ours would keep the pipes open forever.
    out.write.reset();
    error.write.reset();

    ProcessOutput result;
    std::thread error_reader([&] { drain(error.read.get(), result.standard_error); });
    drain(out.read.get(), result.standard_output);
    error_reader.join();
    WaitForSingleObject(process_handle.get(), INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process_handle.get(), &code);
    result.success = code == 0;
    result.status_text = "exit code: " + std::to_string(code);
    return result;
  }
};

}  // namespace

std::shared_ptr<SubstRunner> make_system_subst_runner() {
  return std::make_shared<ProcessSubstRunner>();
}

}  // namespace vx::platform
