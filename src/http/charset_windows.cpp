/*
 * Converts a body to UTF-8 in two hops, from the code page to UTF-16 and from there to UTF-8. Each
 * hop calls the Windows function twice, first without a buffer to learn the size and then to fill
 * a string of that size.
 */
#include <windows.h>

#include <array>
#include <climits>
#include <utility>

#include "http/charset_conversion.h"

namespace vx::detail {
namespace {

// The charsets a web service may name, with their Windows code pages.
constexpr std::array<std::pair<std::string_view, UINT>, 22> kCodePages{{
    {"us-ascii", 20127},    {"ascii", 20127},       {"iso-8859-1", 28591},  {"latin1", 28591},
    {"iso-8859-2", 28592},  {"iso-8859-5", 28595},  {"iso-8859-7", 28597},  {"iso-8859-9", 28599},
    {"iso-8859-15", 28605}, {"windows-1250", 1250}, {"windows-1251", 1251}, {"windows-1252", 1252},
    {"windows-1253", 1253}, {"windows-1254", 1254}, {"koi8-r", 20866},      {"koi8-u", 21866},
    {"shift_jis", 932},     {"euc-jp", 20932},      {"gb2312", 936},        {"gbk", 936},
    {"big5", 950},          {"euc-kr", 51949},
}};

std::optional<UINT> code_page_of(std::string_view charset) {
  // The match is exact, so the name must already be lower-case.
  for (const auto& [name, code_page] : kCodePages) {
    if (name == charset) {
      return code_page;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> convert_to_utf8(std::string_view bytes, const std::string& charset) {
  const auto code_page = code_page_of(charset);
  if (!code_page) {
    return std::nullopt;
  }
  // MultiByteToWideChar rejects a length of 0, and without this test an empty body would look like
  // a failed conversion.
  if (bytes.empty()) {
    return std::string();
  }
  // The Windows functions take the length as an int, which a larger body would overflow.
  if (bytes.size() > INT_MAX) {
    return std::nullopt;
  }
  // Without MB_ERR_INVALID_CHARS, bytes a code page does not define become
  // its default character (U+FFFD for the multi-byte ones).
  const int in_size = static_cast<int>(bytes.size());
  const int wide_size = MultiByteToWideChar(*code_page, 0, bytes.data(), in_size, nullptr, 0);
  if (wide_size <= 0) {
    return std::nullopt;
  }
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  MultiByteToWideChar(*code_page, 0, bytes.data(), in_size, wide.data(), wide_size);
  // The explicit wide_size means no terminating NUL is counted or written. The windows-1252 byte
  // 0xE9 becomes one wide character and then two bytes of UTF-8.
  const int out_size =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(out_size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, out.data(), out_size, nullptr, nullptr);
  return out;
}

}  // namespace vx::detail
