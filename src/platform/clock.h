#pragma once

#include <ctime>

namespace zq::platform {

// `t` in the local time zone, safe to call from any thread.
std::tm localTime(std::time_t t);

}  // namespace zq::platform
