#pragma once

#include "platform/values.h"

// The host's fixed values; those that differ between the systems are in
// platform/values.h.
namespace zq::values {

inline constexpr const char* kTitle = "Zendrik Quarv";
inline constexpr long long kVersion = 8;

}  // namespace zq::values
