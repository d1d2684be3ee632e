#pragma once

#include <deque>
#include <functional>
#include <string>

#include "window/document_policy.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;
typedef struct _WebKitUserMessage WebKitUserMessage;
typedef struct _GError GError;

namespace zq {

// Puts the window's document policy into one web view's navigations.
//
// The engine's navigation decisions do not say whether they are the top
// level's or a frame's. So a decision cancels what no document may load
// anywhere (an address the engine cannot show: its error page would take
// the document's place) and hands it on where the user asked for it; a new
// window is never made. What the top level itself loads is refused in the
// page's process, before its request leaves (extension_top_level.h), which
// tells the window; the address goes on when a start-origin document asked
// for it with the user's gesture. The view's own address, which only the
// top level's load changes, is checked again at each server redirect and
// when a document commits: one that the top level must not show and that
// commits all the same is replaced (`replaceForeign`). Frames may load any
// origin here; the bridge refuses them.
class NavigationPolicy {
 public:
  NavigationPolicy(DocumentPolicy& policy, std::function<void(const std::string&)> handOff,
                   std::function<void()> replaceForeign);
  ~NavigationPolicy();
  NavigationPolicy(const NavigationPolicy&) = delete;
  NavigationPolicy& operator=(const NavigationPolicy&) = delete;

  // Connects to the view's signals until the view or this object goes.
  void attach(WebKitWebView* view);

  // The window itself starts the next top-level load (its start page again,
  // its empty document).
  void windowLoads() { windowLoads_ = true; }

 private:
  // A navigation that a document of the start origin asked for with the
  // user's gesture, kept so that the top level's load of the same address
  // may hand it on; it never lets a load go ahead.
  struct AskedByUser {
    std::string url;
    std::string caller;
    DocumentPolicy::Clock::time_point at;
  };

  static int onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, int type,
                            void* self);
  static void onLoadChanged(WebKitWebView* view, int event, void* self);
  static int onLoadFailed(WebKitWebView* view, int event, char* uri, GError* error, void* self);
  static int onMessage(WebKitWebView* view, WebKitUserMessage* message, void* self);
  bool decide(WebKitWebView* view, WebKitPolicyDecision* decision, bool newWindow);
  void refused(const std::string& asked, const std::string& refused);
  bool mayShowAtTop(const std::string& url, bool byWindow);

  DocumentPolicy& policy_;
  std::function<void(const std::string&)> handOff_;
  std::function<void()> replaceForeign_;
  WebKitWebView* view_ = nullptr;  // cleared when the view goes first
  unsigned long decide_ = 0;
  unsigned long changed_ = 0;
  unsigned long failed_ = 0;
  unsigned long message_ = 0;
  bool windowLoads_ = false;
  std::deque<AskedByUser> asked_;
  bool loadByWindow_ = false;  // the top level's current load
};

}  // namespace zq
