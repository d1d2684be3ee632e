#pragma once

#include <string>
#include <string_view>

namespace zq {

// The address that the Reload button of the stopped page asks for. The window
// loads the page again only when this is asked for; it is nothing the engine
// could load itself.
inline constexpr std::string_view kStoppedPageReloadAddress = "zendrik-quarv-host:reload";

// The window's own page for a page whose process kept ending: plain text
// saying that the page stopped working, and a Reload button.
std::string stoppedPageHtml();

}  // namespace zq
