/*
 * Passes the address to xdg-open as a single argument, and joins program paths with a slash.
 */
#include "platform/address_handler.h"

namespace zq::platform {

AddressHandlerCall addressHandlerCall(std::string_view address) {
  return {"xdg-open", {std::string(address)}};
}

std::string programInFolder(const std::string& folder, const std::string& name) {
  return folder + "/" + name;
}

}  // namespace zq::platform
