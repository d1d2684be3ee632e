#include "window/win32/navigation_events.h"

#include <windows.h>

#include <exdisp.h>
#include <oleauto.h>

#include <utility>

#include "window/win32/bstr.h"
#include "window/win32/com_ptr.h"

namespace zq::win32 {

void applyNavigationRule(BrowserEvents& events, const NavigationRule& rule,
                         std::function<void(const std::string& url)> handOff) {
  events.topNavigationAllowed = [rule, handOff = std::move(handOff)](const std::string& url) {
    switch (rule.topNavigation(url)) {
      case NavigationRule::Top::load:
        return true;
      case NavigationRule::Top::openInBrowser:
        if (handOff) handOff(url);
        return false;
      case NavigationRule::Top::cancel:
        return false;
    }
    return false;
  };
  events.documentMayStay = [rule](const std::string& url, bool topLevel) {
    return rule.documentMayStay(url, topLevel, true);
  };
  events.replaceWithEmpty = [](IDispatch* browser) {
    ComPtr<IWebBrowser2> web;
    if (FAILED(browser->QueryInterface(IID_IWebBrowser2, web.putVoid())) || !web) return;
    Bstr blank(SysAllocString(L"about:blank"));
    if (!blank) return;
    web->Stop();
    web->Navigate(blank.get(), nullptr, nullptr, nullptr, nullptr);
  };
}

}  // namespace zq::win32
