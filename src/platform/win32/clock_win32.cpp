#include "platform/clock.h"

#include <windows.h>

namespace zq::platform {

std::time_t secondsNow() {
  // The system's clock in 100 ns steps since 1601, without the time zone
  // work of the C library's time().
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  ULARGE_INTEGER t;
  t.LowPart = ft.dwLowDateTime;
  t.HighPart = ft.dwHighDateTime;
  constexpr unsigned long long k1601To1970 = 116444736000000000ULL;
  return static_cast<std::time_t>((t.QuadPart - k1601To1970) / 10000000ULL);
}

std::tm localTime(std::time_t t) {
  std::tm local{};
  localtime_s(&local, &t);
  return local;
}

}  // namespace zq::platform
