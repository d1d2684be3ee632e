#include "app/host.h"

#include <cstdio>
#include <ctime>

#include "core/trace_format.h"
#include "window/window.h"

namespace zq {

void Host::eval(std::string_view script) const {
  if (w != nullptr) w->eval(script);
}

void Host::trace(std::string_view text) const {
  std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  std::string line = formatTraceLine(local, text);
  if (traceSink) {
    traceSink(line);
  } else {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
}

}  // namespace zq
