#pragma once

#include <ctime>

namespace zq::platform {

// The current time, in whole seconds since 1970 (UTC). Cheap enough to read
// once per trace line: on Windows the C library's time() works out the time
// zone on every call, and an extraction writes thousands of lines a second.
std::time_t secondsNow();

// `t` in the local time zone, safe to call from any thread.
std::tm localTime(std::time_t t);

}  // namespace zq::platform
