// A Windows program for the child-process test: writes each argument as the
// C runtime reads it, bracketed, one per line in UTF-8 to its output, then
// "done" to its error stream, and exits with the number of arguments.
#include <windows.h>
// after windows.h
#include <shellapi.h>

#include <string>

namespace {

void write_all(DWORD stream, const std::string& text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(stream), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string utf8(const wchar_t* wide) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::string out;
  for (int i = 1; i < count; ++i) {
    out += "[" + utf8(arguments[i]) + "]\n";
  }
  LocalFree(arguments);
  write_all(STD_OUTPUT_HANDLE, out);
  write_all(STD_ERROR_HANDLE, "done\n");
  return count - 1;
}
