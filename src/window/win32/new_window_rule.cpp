#include "window/win32/new_window_rule.h"

#include "core/ascii.h"
#include "core/handler_address.h"
#include "core/openable_address.h"

namespace zq::win32 {

std::optional<std::string> newWindowHandOff(std::string_view url) {
  if (!isOpenableAddress(url)) return std::nullopt;
  // Of the addresses openBrowser accepts, only web addresses (http, https)
  // come from a window that the page wanted to show; a mail address does
  // not start the mail program.
  if (ascii::startsWithNoCase(url, "mailto:")) return std::nullopt;
  return addressForHandler(url);
}

}  // namespace zq::win32
