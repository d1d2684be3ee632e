#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

// Text and failure conversions at the Win32 boundary. Include only from
// Windows-only .cpp files.
namespace zq::win32 {

// UTF-8 to UTF-16; each byte outside a valid sequence becomes U+FFFD, as
// utf::repaired has it.
std::wstring widen(std::string_view text);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string narrow(std::wstring_view text);

// Codes 2 (file not found), 3 (path not found) and 53 (network path not found).
bool isNotFoundCode(unsigned long code);

// A failure for the system code `code` with the system's message, after
// `context` (usually the path).
Error systemError(unsigned long code, const std::string& context);
// The same for GetLastError().
Error lastError(const std::string& context);

}  // namespace zq::win32
