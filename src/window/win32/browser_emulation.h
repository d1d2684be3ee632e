#pragma once

#include <string>

#include "core/error.h"

namespace zq::win32 {

// The engine mode for pages that declare a standards document type.
inline constexpr unsigned long kBrowserEmulationMode = 11000;

// The per-user key under HKEY_CURRENT_USER whose values choose the browser
// control's engine mode, one value per executable file name.
inline constexpr const char* kBrowserEmulationKey =
    "Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";

// The running executable's file name: its full path after the last backslash.
// Empty when the path cannot be read.
std::string executableFileName();

// Writes the 32-bit value `valueName` = kBrowserEmulationMode under the key,
// creating the key when it is missing.
Error writeBrowserEmulation(const std::string& valueName);

}  // namespace zq::win32
