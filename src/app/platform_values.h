#pragma once

// The fixed values that differ between the targets.
namespace zq::values {

#ifdef _WIN32
inline constexpr const char* kAppPath = "\\AppData\\Local\\ZendrikQuarv\\";
inline constexpr const char* kOpenCmd = "explorer";
inline constexpr const char* kOperativeSystem = "windows";
#else
inline constexpr const char* kAppPath = "/.local/share/ZendrikQuarv/";
inline constexpr const char* kOpenCmd = "xdg-open";
inline constexpr const char* kOperativeSystem = "linux";
#endif

inline constexpr const char* kTitle = "Zendrik Quarv";
inline constexpr long long kVersion = 8;

}  // namespace zq::values
