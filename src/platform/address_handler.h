#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zq::platform {

// The desktop program that opens an address with the handler the system
// has registered for it, and its arguments, the address last in the form
// that program takes it (on Windows the handler reads the rest of its
// command line unsplit, so the address is percent-encoded, never quoted).
struct AddressHandlerCall {
  std::string program;
  std::vector<std::string> args;
};
AddressHandlerCall addressHandlerCall(std::string_view address);

// The path of the program `name` in `folder`, as the system names programs.
std::string programInFolder(const std::string& folder, const std::string& name);

}  // namespace zq::platform
