#pragma once

// Names of the platform service channels, shared by the host that answers them
// and the App clients that call them.
namespace tindrel::channels::names {

inline constexpr const char* kConnectivity = "tindrel/connectivity";
inline constexpr const char* kConnectivityStatus = "tindrel/connectivity_status";
inline constexpr const char* kDeviceInfo = "tindrel/device_info";
inline constexpr const char* kFilePicker = "tindrel/file_picker";
inline constexpr const char* kFileSelector = "tindrel/file_selector";
inline constexpr const char* kCloudAuth = "tindrel/cloud_auth";
inline constexpr const char* kCloudAuthState = "tindrel/cloud_auth_state";
inline constexpr const char* kCloudCore = "tindrel/cloud_core";
inline constexpr const char* kInterfaceUtils = "tindrel/interface_utils";
inline constexpr const char* kPackageInfo = "tindrel/package_info";
inline constexpr const char* kPathProvider = "tindrel/path_provider";
inline constexpr const char* kPrinting = "tindrel/printing";
inline constexpr const char* kScreenInfo = "tindrel/screen_info";
inline constexpr const char* kShare = "tindrel/share";
inline constexpr const char* kPreferences = "tindrel/preferences";
inline constexpr const char* kSqlite = "tindrel/sqlite";
inline constexpr const char* kUrlLauncher = "tindrel/url_launcher";
inline constexpr const char* kWindowControl = "tindrel/window_control";

} // namespace tindrel::channels::names
