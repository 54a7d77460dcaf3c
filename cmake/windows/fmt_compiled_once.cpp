// fmt's out-of-line functions, compiled once. Only fmt's headers can be
// staged for the cross build, and FMT_HEADER_ONLY would compile these in
// every file that logs (about a third of each such file's compile time).
#include <fmt/format-inl.h>

// What format.h declares as instantiated elsewhere.
FMT_BEGIN_NAMESPACE
namespace detail {
template FMT_API auto thousands_sep_impl<char>(locale_ref) -> thousands_sep_result<char>;
template FMT_API auto thousands_sep_impl<wchar_t>(locale_ref) -> thousands_sep_result<wchar_t>;
template FMT_API auto decimal_point_impl<char>(locale_ref) -> char;
template FMT_API auto decimal_point_impl<wchar_t>(locale_ref) -> wchar_t;
}  // namespace detail
FMT_END_NAMESPACE
