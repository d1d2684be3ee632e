/*
 * Reads the system clock and converts times to the local time zone.
 */
#include "platform/clock.h"

namespace zq::platform {

std::time_t secondsNow() { return std::time(nullptr); }

std::tm localTime(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

}  // namespace zq::platform
