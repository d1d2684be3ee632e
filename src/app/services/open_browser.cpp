#include <string>
#include <vector>

#include "app/host.h"
#include "app/sysapi.h"
#include "core/handler_address.h"
#include "core/openable_address.h"

namespace zq {
namespace {

// The program that opens an address with the handler the system has
// registered for it, and the arguments before the address.
#ifdef _WIN32
constexpr const char* kBrowserProgram = "rundll32";
const std::vector<std::string> kBrowserArgs = {"url.dll,FileProtocolHandler"};
#else
constexpr const char* kBrowserProgram = "xdg-open";
const std::vector<std::string> kBrowserArgs = {};
#endif

// The page's text in a trace line: one line, whatever it holds.
std::string printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : text.substr(0, 200)) {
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
  std::vector<std::string> args = kBrowserArgs;
#ifdef _WIN32
  // The handler takes the rest of its command line unsplit: no quoting.
  args.push_back(addressForHandler(url));
#else
  args.emplace_back(url);
#endif
  if (Error error = host->startDesktopProgram(kBrowserProgram, args, false)) {
    host->trace(error.text());
  }
}

}  // namespace zq
