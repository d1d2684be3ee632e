#include "window/gtk/navigation_policy.h"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <utility>

namespace zq {
namespace {

// How long a navigation that the user asked for waits for the top level's
// load of it, and how many are kept meanwhile.
constexpr std::chrono::seconds kAskedFor{10};
constexpr std::size_t kMostAsked = 8;

std::string uriOf(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

// The document that asked for a navigation, as the engine sends it to the
// server: the request's referrer. Empty where the document's referrer
// policy withholds it.
std::string callerOf(WebKitURIRequest* request) {
  SoupMessageHeaders* headers = request ? webkit_uri_request_get_http_headers(request) : nullptr;
  const char* referrer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  return referrer ? referrer : "";
}

}  // namespace

NavigationPolicy::NavigationPolicy(DocumentPolicy& policy,
                                   std::function<void(const std::string&)> handOff,
                                   std::function<void()> replaceForeign)
    : policy_(policy), handOff_(std::move(handOff)), replaceForeign_(std::move(replaceForeign)) {}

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

int NavigationPolicy::onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                     int type, void* self) {
  auto* policy = static_cast<NavigationPolicy*>(self);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      return policy->decide(view, decision, false);
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      return policy->decide(view, decision, true);
    default:
      return FALSE;  // the engine's own decision
  }
}

bool NavigationPolicy::decide(WebKitWebView*, WebKitPolicyDecision* decision, bool newWindow) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  const std::string url = uri ? uri : "";
  const std::string caller = callerOf(request);
  NavigationRequest asked;
  asked.url = url;
  asked.destination = newWindow ? Destination::newWindow : Destination::topOrFrame;
  asked.caller = caller;
  asked.userGesture = webkit_navigation_action_is_user_gesture(action);
  const auto now = DocumentPolicy::Clock::now();
  DocumentPolicy::Decision verdict = policy_.navigation(asked, now);
  switch (verdict.verdict) {
    case DocumentPolicy::Verdict::load:
      if (asked.userGesture && policy_.isStartDocument(caller)) {
        while (!asked_.empty() &&
               (asked_.size() >= kMostAsked || now - asked_.front().at > kAskedFor)) {
          asked_.pop_front();
        }
        asked_.push_back({url, caller, now});
      }
      return false;  // the engine goes ahead; the top level's load is checked as it starts
    case DocumentPolicy::Verdict::handOff:
      webkit_policy_decision_ignore(decision);
      if (handOff_) handOff_(verdict.address);
      return true;
    case DocumentPolicy::Verdict::cancel:
      webkit_policy_decision_ignore(decision);
      return true;
  }
  return false;
}

void NavigationPolicy::topLoadStarted(WebKitWebView* view, const std::string& url) {
  loadByWindow_ = std::exchange(windowLoads_, false);
  loadByUser_ = false;
  loadCaller_.clear();
  const auto now = DocumentPolicy::Clock::now();
  for (auto it = asked_.begin(); it != asked_.end(); ++it) {
    if (it->url == url && now - it->at <= kAskedFor) {
      loadByUser_ = true;
      loadCaller_ = std::move(it->caller);
      asked_.erase(it);
      break;
    }
  }
  checkTop(view, url);
}

void NavigationPolicy::checkTop(WebKitWebView* view, const std::string& url) {
  NavigationRequest load;
  load.url = url;
  load.destination = Destination::top;
  load.caller = loadCaller_;
  load.userGesture = loadByUser_;
  load.byWindow = loadByWindow_;
  DocumentPolicy::Decision verdict = policy_.navigation(load, DocumentPolicy::Clock::now());
  if (verdict.verdict == DocumentPolicy::Verdict::load) return;
  // Stopped before anything of it commits: the document that was shown stays.
  loadByUser_ = false;
  webkit_web_view_stop_loading(view);
  if (verdict.verdict == DocumentPolicy::Verdict::handOff && handOff_) handOff_(verdict.address);
}

void NavigationPolicy::onLoadChanged(WebKitWebView* view, int event, void* self) {
  auto* policy = static_cast<NavigationPolicy*>(self);
  switch (event) {
    case WEBKIT_LOAD_STARTED:  // the view's address is the one that its load asks for
      policy->topLoadStarted(view, uriOf(view));
      return;
    case WEBKIT_LOAD_REDIRECTED:  // the view's address is the redirect's by now
      policy->checkTop(view, uriOf(view));
      return;
    case WEBKIT_LOAD_COMMITTED: {
      NavigationRequest shown;
      const std::string url = uriOf(view);
      shown.url = url;
      shown.byWindow = policy->loadByWindow_;
      if (policy->policy_.navigation(shown, DocumentPolicy::Clock::now()).verdict !=
              DocumentPolicy::Verdict::load &&
          policy->replaceForeign_) {
        policy->replaceForeign_();
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace zq
