#include "app/host.h"

#include <cstdio>
#include <ctime>

#include "core/trace_format.h"
#include "platform/address_handler.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "window/window.h"

namespace zq {

void Host::eval(std::string_view script) const {
  if (w != nullptr) w->eval(script);
}

void Host::trace(std::string_view text) const {
  // An extraction writes thousands of lines a second; the local time of a
  // second is worked out once (each conversion consults the time zone).
  thread_local std::time_t second = -1;
  thread_local std::tm local{};
  const std::time_t now = platform::secondsNow();
  if (now != second) {
    local = platform::localTime(now);
    second = now;
  }
  std::string line = formatTraceLine(local, text);
  if (traceSink) {
    traceSink(line);
  } else {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
}

Error Host::startDesktopProgram(const std::string& name, const std::vector<std::string>& args,
                                bool wait) const {
  std::string program = name;
  if (!programFolder.empty()) program = platform::programInFolder(programFolder, name);
  return platform::startDesktopProgram(program, args, wait);
}

}  // namespace zq
