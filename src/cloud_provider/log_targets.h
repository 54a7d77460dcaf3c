// Log targets of the provider's parts.
#pragma once

#include <string_view>

namespace vx::cloud_provider {

// The three targets below extend this one with "::" and a part's name, so a filter matching by
// prefix covers them as well.
inline constexpr std::string_view kProviderTarget = "vellumox_sync::cloud_provider";
inline constexpr std::string_view kRegisterTarget = "vellumox_sync::cloud_provider::register";
inline constexpr std::string_view kFilterTarget = "vellumox_sync::cloud_provider::filter";
inline constexpr std::string_view kNavPaneTarget = "vellumox_sync::cloud_provider::nav_pane";

}  // namespace vx::cloud_provider
