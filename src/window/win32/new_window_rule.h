#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zq::win32 {

// The address to hand to the system's address handler for a new window that
// the page asked for and the window cancelled: an http or https address as
// openBrowser accepts it, encoded for the handler's command line. Nothing for
// every other address (mailto, file, script, empty), which is dropped.
std::optional<std::string> newWindowHandOff(std::string_view url);

}  // namespace zq::win32
