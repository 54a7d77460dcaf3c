// Every log target of the program, in one table. A target names the part a
// line comes from; the fixed filter lets through the program's own root and
// everything below it, and the HTTP library's lines.
#pragma once

#include <string_view>

namespace vx::log {

inline constexpr std::string_view kApp = "vellumox_sync";
inline constexpr std::string_view kApi = "vellumox_sync::api";
inline constexpr std::string_view kAuthTokens = "vellumox_sync::auth::token_manager";
inline constexpr std::string_view kAuthCredentials = "vellumox_sync::auth::credential_store";
inline constexpr std::string_view kAuthDeviceFlow = "vellumox_sync::auth::device_flow";
inline constexpr std::string_view kDb = "vellumox_sync::db";
inline constexpr std::string_view kSync = "vellumox_sync::sync";
inline constexpr std::string_view kTray = "vellumox_sync::tray";
inline constexpr std::string_view kVfs = "vellumox_sync::vfs";
inline constexpr std::string_view kProvider = "vellumox_sync::cloud_provider";
inline constexpr std::string_view kProviderRegister = "vellumox_sync::cloud_provider::register";
inline constexpr std::string_view kProviderFilter = "vellumox_sync::cloud_provider::filter";
inline constexpr std::string_view kProviderNavPane = "vellumox_sync::cloud_provider::nav_pane";
inline constexpr std::string_view kPlatformTray = "vellumox_sync::platform::tray";
inline constexpr std::string_view kPlatformWatcher = "vellumox_sync::platform::file_watcher";
inline constexpr std::string_view kPlatformCloudFilter = "vellumox_sync::platform::cloud_filter";
// The HTTP library's own lines keep its name, whichever library it is.
inline constexpr std::string_view kHttpLibrary = "libcurl";

}  // namespace vx::log
