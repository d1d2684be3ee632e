#pragma once

#include <functional>
#include <string>

#include "core/navigation_rule.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;

namespace zq {

// Applies the navigation rule to one web view's top level: a navigation to
// another origin is stopped as it starts (a web address goes to
// `openInBrowser`), one that a server redirects to another origin is stopped
// at the redirect, and a document of another origin that commits all the
// same is replaced by an empty one. Frames may load any origin here; the
// bridge refuses them.
//
// The engine's navigation decisions do not say whether they are the top
// level's or a frame's, and the top level's start of a load does not say
// where it goes: the start belongs to the decision just before it, which
// the top level's load always follows at once.
class NavigationPolicy {
 public:
  NavigationPolicy(NavigationRule rule, std::function<void(const std::string&)> openInBrowser);
  ~NavigationPolicy();
  NavigationPolicy(const NavigationPolicy&) = delete;
  NavigationPolicy& operator=(const NavigationPolicy&) = delete;

  // Connects to the view's signals until the view or this object goes.
  void attach(WebKitWebView* view);

 private:
  static int onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, int type, void* self);
  static void onLoadChanged(WebKitWebView* view, int event, void* self);
  void stopUnlessShown(WebKitWebView* view, const std::string& url);

  NavigationRule rule_;
  std::function<void(const std::string&)> openInBrowser_;
  WebKitWebView* view_ = nullptr;  // cleared when the view goes first
  unsigned long decide_ = 0;
  unsigned long changed_ = 0;
  std::string lastDecided_;  // the address of the latest navigation decision
};

}  // namespace zq
