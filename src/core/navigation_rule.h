#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zq {

// Which documents the window's top level may show. The window is the
// elevated host's engine: a page of any other origin would run there with
// the host's rights (protocol handlers, dialogs) even though the bridge
// refuses it. So the top level shows only documents of the start URL's
// origin, of the few further origins the build lists (a sign-in hop; they
// never reach the bridge), and the window's own empty document.
class NavigationRule {
 public:
  enum class Top {
    load,           // the navigation goes ahead
    openInBrowser,  // cancelled; a web address, handed to the user's browser
    cancel,         // cancelled, and nothing else happens
  };

  NavigationRule(std::string startUrl, std::vector<std::string> extraOrigins);

  // A navigation of the top-level document to `url`.
  Top topNavigation(std::string_view url) const;

  // Whether a document that has arrived at `url`, after any server
  // redirects, may stay where it is. A top-level document of another origin
  // is replaced by an empty one; so is a frame's, where the window loads
  // frames of the start origin only (`framesOfStartOriginOnly`).
  bool documentMayStay(std::string_view url, bool topLevel, bool framesOfStartOriginOnly) const;

  // The build's list of further origins, written as one text separated by
  // blanks, as a list.
  static std::vector<std::string> splitOrigins(std::string_view text);

 private:
  bool mayShowAtTop(std::string_view url) const;

  std::string startUrl_;
  std::vector<std::string> extraOrigins_;
};

}  // namespace zq
