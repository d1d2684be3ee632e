#include "window/win32/new_window_rule.h"

#include "core/handler_address.h"
#include "core/openable_address.h"

namespace zq::win32 {

std::optional<std::string> newWindowHandOff(std::string_view url) {
  if (!isOpenableAddress(url)) return std::nullopt;
  // Of the addresses openBrowser accepts, only web addresses (http, https)
  // come from a window that the page wanted to show; a mail address does
  // not start the mail program.
  constexpr std::string_view kMail = "mailto:";
  bool mail = url.size() >= kMail.size();
  for (std::size_t i = 0; mail && i < kMail.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    mail = c == kMail[i];
  }
  if (mail) return std::nullopt;
  return addressForHandler(url);
}

}  // namespace zq::win32
