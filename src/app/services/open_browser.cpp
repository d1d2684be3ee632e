/*
 * Opens an address in the desktop's handler program once isOpenableAddress accepts it; a refusal
 * or a failed start goes to the trace only, and the page gets no call.
 */
#include <string>
#include <vector>

#include "app/host.h"
#include "app/sysapi.h"
#include "core/openable_address.h"
#include "platform/address_handler.h"

namespace zq {
namespace {

// The page's text in a trace line: one line, whatever it holds.
std::string printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : text.substr(0, 200)) {
    // Unsigned, so bytes from 0x80 up pass through instead of comparing as negative. A line feed,
    // 0x0a, splits into 0 and 10 and is written as \x0a.
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  if (text.size() > 200) out += "...";
  return out;
}

}  // namespace

void SysAPI::OpenBrowser(std::string_view url) {
  if (!isOpenableAddress(url)) {
    host->trace("openBrowser: not an http, https or mailto address: \"" + printable(url) + "\"");
    return;
  }
  const platform::AddressHandlerCall handler = platform::addressHandlerCall(url);
  if (Error error = host->startDesktopProgram(handler.program, handler.args, false)) {
    host->trace(error.text());
  }
}

}  // namespace zq
