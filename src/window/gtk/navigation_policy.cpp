#include "window/gtk/navigation_policy.h"

#include <webkit2/webkit2.h>

#include <utility>

namespace zq {

NavigationPolicy::NavigationPolicy(NavigationRule rule,
                                   std::function<void(const std::string&)> openInBrowser)
    : rule_(std::move(rule)), openInBrowser_(std::move(openInBrowser)) {}

NavigationPolicy::~NavigationPolicy() {
  if (!view_) return;
  g_signal_handler_disconnect(view_, decide_);
  g_signal_handler_disconnect(view_, changed_);
  g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
}

void NavigationPolicy::attach(WebKitWebView* view) {
  view_ = view;
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view_));
  decide_ = g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  changed_ = g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), this);
}

int NavigationPolicy::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, int type,
                                     void* self) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  static_cast<NavigationPolicy*>(self)->lastDecided_ = uri ? uri : "";
  return FALSE;  // the engine's own decision; the top level's start is checked below
}

void NavigationPolicy::stopUnlessShown(WebKitWebView* view, const std::string& url) {
  const NavigationRule::Top top = rule_.topNavigation(url);
  if (top == NavigationRule::Top::load) return;
  // Stopped before anything of it commits: the document that was shown stays.
  webkit_web_view_stop_loading(view);
  if (top == NavigationRule::Top::openInBrowser && openInBrowser_) openInBrowser_(url);
}

void NavigationPolicy::onLoadChanged(WebKitWebView* view, int event, void* self) {
  auto* policy = static_cast<NavigationPolicy*>(self);
  const char* uri = webkit_web_view_get_uri(view);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      policy->stopUnlessShown(view, std::exchange(policy->lastDecided_, std::string()));
      return;
    case WEBKIT_LOAD_REDIRECTED:  // the view's address is the redirect's by now
      policy->stopUnlessShown(view, uri ? uri : "");
      return;
    case WEBKIT_LOAD_COMMITTED:
      if (!policy->rule_.documentMayStay(uri ? uri : "", true, false)) {
        webkit_web_view_load_html(view, "", nullptr);
      }
      return;
    default:
      return;
  }
}

}  // namespace zq
