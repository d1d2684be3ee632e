#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "core/navigation_rule.h"
#include "core/rate_limit.h"

namespace zq {

// Where a navigation would put its document, as far as the engine says.
enum class Destination {
  top,         // the window's top-level document
  frame,       // a frame inside the page
  topOrFrame,  // either: the engine does not say which
  newWindow,   // a window of its own, which the window never makes
};

// One navigation as the engine asks about it.
struct NavigationRequest {
  std::string_view url;
  Destination destination = Destination::top;
  // The address of the document that asked for it, as the engine names it;
  // empty when the engine does not say.
  std::string_view caller;
  // The user's own click or key started it (the engine's gesture flag).
  bool userGesture = false;
  // The window itself loads it: the start page again, its empty document.
  bool byWindow = false;
};

// What documents may do in the window: the one policy that every backend
// asks. The window is the elevated host's engine, so:
// - only documents of the start URL's origin reach the bridge, receive the
//   host's scripts, start downloads and show script dialogs;
// - the top level shows the start origin's documents, those of the build's
//   further origins, and the empty document when the window itself loads it;
// - frames load any origin, or only the start origin where the backend
//   cannot tell frames' documents apart (`Frames::startOriginOnly`);
// - an address goes to the user's browser (or mail program) only when a
//   document of the start origin asked for it with the user's gesture, at
//   most a few times a minute, and without its user information; every
//   other navigation that may not go ahead is cancelled, silently.
class DocumentPolicy {
 public:
  enum class Frames { anyOrigin, startOriginOnly };
  enum class Verdict {
    load,     // the navigation goes ahead
    handOff,  // cancelled; `address` goes to the user's browser or mail program
    cancel,   // cancelled, and nothing else happens
  };
  struct Decision {
    Verdict verdict = Verdict::cancel;
    std::string address;  // for handOff only
  };

  using Clock = RateLimit::Clock;
  static constexpr std::size_t kMostHandOffs = 3;
  static constexpr std::chrono::minutes kHandOffSpan{1};

  DocumentPolicy(std::string startUrl, std::vector<std::string> extraOrigins, Frames frames);

  // The verdict on one navigation at `now`; a hand-off is counted against
  // the rate. A navigation that goes ahead is never counted.
  Decision navigation(const NavigationRequest& request, Clock::time_point now);

  // Whether a frame may load `url` (a frame's navigation never counts
  // against the rate).
  bool frameMayLoad(std::string_view url) const;

  // Whether a document that has arrived at `url`, after any server
  // redirects, may stay where it is.
  bool documentMayStay(std::string_view url, bool topLevel) const;

  // Whether the document at `url` is one of the start origin's: it may use
  // the bridge, receive the host's scripts, start a download (`url` then
  // names the document that started it) and show script dialogs. An empty
  // text (the engine could not say) is no such document.
  bool isStartDocument(std::string_view url) const;

  // Whether the engine can show a document at `url` at all: web and file
  // addresses, data: and blob: documents, the empty document and a frame's
  // inline document. Anything else (mail addresses, other schemes, other
  // about: pages) is cancelled where it is asked for, so that the engine's
  // error page never takes the document's place.
  static bool engineShows(std::string_view url);

  // `url` without the user information of its authority, if any.
  static std::string withoutUserInfo(std::string_view url);

 private:
  Decision handOffOrCancel(const NavigationRequest& request, Clock::time_point now);

  std::string startUrl_;
  NavigationRule rule_;
  Frames frames_;
  RateLimit handOffs_{kMostHandOffs, kHandOffSpan};
};

}  // namespace zq
