/*
 * Builds the rundll32 call that hands an address to url.dll, and joins a folder and a name into an
 * .exe path.
 */
#include "platform/address_handler.h"

#include "core/handler_address.h"

namespace zq::platform {

AddressHandlerCall addressHandlerCall(std::string_view address) {
  return {"rundll32", {"url.dll,FileProtocolHandler", addressForHandler(address)}};
}

std::string programInFolder(const std::string& folder, const std::string& name) {
  return folder + "\\" + name + ".exe";
}

}  // namespace zq::platform
