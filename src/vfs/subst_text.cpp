#include "vfs/subst_text.h"

#include "text/utf8.h"

namespace vx::vfs {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

// Decodes first and trims the decoded text; both loops stop where begin meets end, so input of
// whitespace alone gives an empty string.
std::string trimmed_text(std::string_view bytes) {
  auto text = utf8_lossy(bytes);
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_space(text[begin])) {
    ++begin;
  }
  while (end > begin && is_space(text[end - 1])) {
    --end;
  }
  return text.substr(begin, end - begin);
}

}  // namespace vx::vfs
