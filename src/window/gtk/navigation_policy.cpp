#include "window/gtk/navigation_policy.h"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <utility>

#include "window/gtk/extension_top_level.h"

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
  g_signal_handler_disconnect(view_, failed_);
  g_signal_handler_disconnect(view_, message_);
  g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
}

void NavigationPolicy::attach(WebKitWebView* view) {
  view_ = view;
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view_));
  decide_ = g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  changed_ = g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), this);
  failed_ = g_signal_connect(view, "load-failed", G_CALLBACK(onLoadFailed), this);
  message_ = g_signal_connect(view, "user-message-received", G_CALLBACK(onMessage), this);
}

int NavigationPolicy::onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, int type,
                                     void* self) {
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

bool NavigationPolicy::decide(WebKitWebView* view, WebKitPolicyDecision* decision, bool newWindow) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  const std::string url = uri ? uri : "";
  std::string caller = callerOf(request);
  // The engine sends no referrer towards an address that it cannot show
  // (mailto:): the top level's document stands for the caller there, under
  // the gesture and the rate as every hand-off. Never for one that it loads
  // (the empty document, which no frame may send the top level to).
  if (caller.empty() && !DocumentPolicy::engineShows(url)) caller = uriOf(view);
  NavigationRequest asked;
  asked.url = url;
  asked.destination = newWindow ? Destination::newWindow : Destination::topOrFrame;
  asked.caller = caller;
  asked.userGesture = webkit_navigation_action_is_user_gesture(action);
  asked.byWindow = windowLoads_;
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
      return false;  // the engine goes ahead; the top level's own request is checked as it leaves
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

bool NavigationPolicy::mayShowAtTop(const std::string& url, bool byWindow) {
  NavigationRequest shown;
  shown.url = url;
  shown.byWindow = byWindow;
  // Without a gesture nothing is handed on, so nothing is counted.
  return policy_.navigation(shown, DocumentPolicy::Clock::now()).verdict ==
         DocumentPolicy::Verdict::load;
}

void NavigationPolicy::refused(const std::string& asked, const std::string& refused) {
  const auto now = DocumentPolicy::Clock::now();
  for (auto it = asked_.begin(); it != asked_.end(); ++it) {
    if (it->url != asked || now - it->at > kAskedFor) continue;
    const std::string caller = std::move(it->caller);
    asked_.erase(it);
    NavigationRequest load;
    load.url = refused;
    load.destination = Destination::top;
    load.caller = caller;
    load.userGesture = true;
    DocumentPolicy::Decision verdict = policy_.navigation(load, now);
    if (verdict.verdict == DocumentPolicy::Verdict::handOff && handOff_) handOff_(verdict.address);
    return;
  }
}

int NavigationPolicy::onMessage(WebKitWebView*, WebKitUserMessage* message, void* self) {
  if (g_strcmp0(webkit_user_message_get_name(message), gtkpage::kTopRefusedMessage) != 0) {
    return FALSE;
  }
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ss)"))) return TRUE;
  const gchar* asked = nullptr;
  const gchar* refused = nullptr;
  g_variant_get(parameters, "(&s&s)", &asked, &refused);
  static_cast<NavigationPolicy*>(self)->refused(asked, refused);
  return TRUE;
}

int NavigationPolicy::onLoadFailed(WebKitWebView*, int, char* uri, GError*, void* self) {
  // A load that the page's process refused shows no error page: the
  // document that was shown stays.
  auto* policy = static_cast<NavigationPolicy*>(self);
  return uri && !policy->mayShowAtTop(uri, policy->loadByWindow_);
}

void NavigationPolicy::onLoadChanged(WebKitWebView* view, int event, void* self) {
  auto* policy = static_cast<NavigationPolicy*>(self);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      policy->loadByWindow_ = std::exchange(policy->windowLoads_, false);
      return;
    case WEBKIT_LOAD_REDIRECTED:  // the view's address is the redirect's by now
      if (!policy->mayShowAtTop(uriOf(view), false)) webkit_web_view_stop_loading(view);
      return;
    case WEBKIT_LOAD_COMMITTED:
      if (!policy->mayShowAtTop(uriOf(view), policy->loadByWindow_) && policy->replaceForeign_) {
        policy->replaceForeign_();
      }
      return;
    default:
      return;
  }
}

}  // namespace zq
