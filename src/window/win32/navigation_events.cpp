/*
 * Connects the browser's events to the window's document policy. Each handler fetches the policy
 * through a hook when its event arrives, asks it for a decision, and passes an address on to the
 * hand-off hook when the verdict says so. A document that has to go is replaced by the start page
 * or the empty document, and that new navigation comes back through the top-level handler.
 */
#include "window/win32/navigation_events.h"

#include <windows.h>

#include <exdisp.h>
#include <oleauto.h>

#include <chrono>
#include <memory>
#include <utility>

#include "core/rate_limit.h"
#include "platform/win32/com_ptr.h"
#include "platform/win32/wide.h"
#include "window/win32/bstr.h"

namespace zq::win32 {
namespace {

// At most this many returns to the start page within this span; then the
// empty document.
constexpr std::size_t kMostReturns = 3;
constexpr std::chrono::minutes kReturnSpan{1};

// Shared by all the handlers, which keep it alive through their captured pointers after
// applyDocumentPolicy returns.
struct PolicyState {
  DocumentPolicyHooks hooks;
  RateLimit returns{kMostReturns, kReturnSpan};
  // The window itself is sending the top level to its empty document.
  bool windowLoadsEmpty = false;
};

void navigate(IDispatch* browser, const std::wstring& url) {
  ComPtr<IWebBrowser2> web;
  if (FAILED(browser->QueryInterface(IID_IWebBrowser2, web.putVoid())) || !web) return;
  Bstr address(SysAllocStringLen(url.data(), static_cast<UINT>(url.size())));
  if (!address) return;
  // Whatever is still loading is stopped first, so that it does not compete with the replacement.
  web->Stop();
  web->Navigate(address.get(), nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

void applyDocumentPolicy(BrowserEvents& events, DocumentPolicyHooks hooks) {
  auto state = std::make_shared<PolicyState>();
  state->hooks = std::move(hooks);

  events.topNavigationAllowed = [state](const std::string& url) {
    DocumentPolicy* policy = state->hooks.policy ? state->hooks.policy() : nullptr;
    if (!policy) return false;
    const std::optional<std::string> top =
        state->hooks.topDocument ? state->hooks.topDocument() : std::nullopt;
    NavigationRequest request;
    request.url = url;
    request.destination = Destination::top;
    request.caller = top ? std::string_view(*top) : std::string_view();
    request.userGesture = true;
    // Reading the flag also clears it, so the window's mark covers one navigation and not the
    // page's later ones.
    request.byWindow = std::exchange(state->windowLoadsEmpty, false);
    DocumentPolicy::Decision verdict = policy->navigation(request, DocumentPolicy::Clock::now());
    if (verdict.verdict == DocumentPolicy::Verdict::handOff && state->hooks.handOff) {
      state->hooks.handOff(verdict.address);
    }
    return verdict.verdict == DocumentPolicy::Verdict::load;
  };
  events.newWindowCancelled = [state](const std::string& url, const std::string& opener,
                                      bool byUser) {
    DocumentPolicy* policy = state->hooks.policy ? state->hooks.policy() : nullptr;
    if (!policy) return;
    NavigationRequest request;
    request.url = url;
    request.destination = Destination::newWindow;
    request.caller = opener;
    request.userGesture = byUser;
    DocumentPolicy::Decision verdict = policy->navigation(request, DocumentPolicy::Clock::now());
    if (verdict.verdict == DocumentPolicy::Verdict::handOff && state->hooks.handOff) {
      state->hooks.handOff(verdict.address);
    }
  };
  events.frameNavigationAllowed = [state](const std::string& url) {
    DocumentPolicy* policy = state->hooks.policy ? state->hooks.policy() : nullptr;
    return policy && policy->frameMayLoad(url);
  };
  events.documentMayStay = [state](const std::string& url, bool topLevel) {
    DocumentPolicy* policy = state->hooks.policy ? state->hooks.policy() : nullptr;
    // Without a policy a document stays, whereas the two navigation handlers above refuse to load
    // one.
    return !policy || policy->documentMayStay(url, topLevel);
  };
  events.replaceDocument = [state](IDispatch* browser, bool topLevel) {
    // The limit is asked last, so only a top-level return with a start address uses up an
    // allowance. A fourth return within the minute falls through to the empty document.
    if (topLevel && !state->hooks.startUrl.empty() &&
        state->returns.allow(RateLimit::Clock::now())) {
      navigate(browser, widen(state->hooks.startUrl));
      return;
    }
    // Set before navigating, because topNavigationAllowed reads the flag when the navigation
    // starts.
    if (topLevel) state->windowLoadsEmpty = true;
    navigate(browser, L"about:blank");
  };
}

}  // namespace zq::win32
