#include "platform/clock.h"

namespace zq::platform {

std::tm localTime(std::time_t t) {
  std::tm local{};
  localtime_s(&local, &t);
  return local;
}

}  // namespace zq::platform
