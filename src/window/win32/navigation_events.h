#pragma once

#include <functional>
#include <string>

#include "core/navigation_rule.h"
#include "window/win32/browser_events.h"

namespace zq::win32 {

// Puts the navigation rule into the control's events: a top-level
// navigation that the rule refuses is cancelled, and a web address among
// them goes to `handOff`; a document that arrives at another origin after
// all (a server redirect, which the navigation's own event does not see) is
// replaced by an empty one, at the top level and in a frame, where frames
// of the start origin alone may load.
void applyNavigationRule(BrowserEvents& events, const NavigationRule& rule,
                         std::function<void(const std::string& url)> handOff);

}  // namespace zq::win32
