// The one policy that every window asks about documents, as tables: the
// headless, Linux and Windows windows differ only in whether frames of other
// origins may load (Frames), and in what their engines can tell (the
// destination, the asking document, the gesture flag).
#include "window/document_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zq {
namespace {

using Verdict = DocumentPolicy::Verdict;
using Frames = DocumentPolicy::Frames;
using D = Destination;

// kStart and kOwn differ only in path and so share the start origin. kSignIn is a bare origin
// without a path, and kForeign belongs to neither.
constexpr const char* kStart = "https://apps.zendrikquarv.example/zendrikquarv/index.html";
constexpr const char* kOwn = "https://apps.zendrikquarv.example/zendrikquarv/other.html";
constexpr const char* kSignIn = "https://signin.zendrikquarv.example";
constexpr const char* kForeign = "https://evil.test/frame.html";

// Every policy here has the same start document and one sign-in origin; only the rule for frames
// varies.
DocumentPolicy policyWith(Frames frames) { return DocumentPolicy(kStart, {kSignIn}, frames); }

// A fixed moment in place of the real clock. The policy is given the time with each request, so
// the rate test can step through a minute without waiting.
const auto kNow = DocumentPolicy::Clock::time_point() + std::chrono::hours(1);

// One request with the verdict expected under each frames setting. An empty caller stands for an
// asking document that the engine did not name.
struct NavigationCase {
  const char* what;
  const char* url;
  D destination;
  const char* caller;
  bool gesture;
  // True where the window itself starts the load. That lets about:blank through with no caller
  // named, but does not admit a foreign document at the top.
  bool byWindow;
  Verdict anyOriginFrames;  // Linux and headless
  Verdict ownFramesOnly;    // Windows
  const char* handedOn;     // the address handed on, where one is
};

TEST(DocumentPolicy, Navigations) {
  // Many neighbouring rows differ in a single field, which shows what decides: the start page's
  // link to another origin is handed off with a gesture and cancelled without one. The two verdict
  // columns part only where the destination is frame or topOrFrame and the document is not plainly
  // of the start origin or about:blank, as with the foreign, srcdoc, data and sign-in frames. When
  // adding a row, fill both columns, and give an address only if the verdict is handOff.
  const NavigationCase cases[] = {
      // The top level's own documents.
      {"start origin", kOwn, D::top, "", false, false, Verdict::load, Verdict::load, ""},
      {"sign-in hop", "https://signin.zendrikquarv.example/login", D::top, "", false, false,
       Verdict::load, Verdict::load, ""},
      {"the window's own empty document", "about:blank", D::top, "", false, true, Verdict::load,
       Verdict::load, ""},
      {"the start page empties the window", "about:blank", D::top, kStart, false, false,
       Verdict::load, Verdict::load, ""},
      {"a frame empties the window", "about:blank", D::top, kForeign, true, false, Verdict::cancel,
       Verdict::cancel, ""},
      {"an unnamed document empties the window", "about:blank", D::top, "", false, false,
       Verdict::cancel, Verdict::cancel, ""},
      // Another origin at the top: handed on by the user's hand from the
      // start origin only.
      {"start page, clicked", "https://elsewhere.example/x", D::top, kStart, true, false,
       Verdict::handOff, Verdict::handOff, "https://elsewhere.example/x"},
      {"start page, by script", "https://elsewhere.example/x", D::top, kStart, false, false,
       Verdict::cancel, Verdict::cancel, ""},
      {"a foreign frame, clicked", "https://elsewhere.example/x", D::top, kForeign, true, false,
       Verdict::cancel, Verdict::cancel, ""},
      {"an unnamed document, clicked", "https://elsewhere.example/x", D::top, "", true, false,
       Verdict::cancel, Verdict::cancel, ""},
      {"the sign-in hop, clicked", "https://elsewhere.example/x", D::top,
       "https://signin.zendrikquarv.example/login", true, false, Verdict::cancel, Verdict::cancel,
       ""},
      {"user information is stripped", "https://start@elsewhere.example:8080/a@b?c@d", D::top,
       kStart, true, false, Verdict::handOff, Verdict::handOff,
       "https://elsewhere.example:8080/a@b?c@d"},
      {"a foreign document, even by the window", kForeign, D::top, "", false, true, Verdict::cancel,
       Verdict::cancel, ""},
      // Addresses the engine cannot show: never loaded anywhere; a mail
      // address is handed on like a web address.
      {"mail, clicked on the start page", "mailto:someone@example.com", D::topOrFrame, kStart, true,
       false, Verdict::handOff, Verdict::handOff, "mailto:someone@example.com"},
      {"mail, by script", "mailto:someone@example.com", D::topOrFrame, kStart, false, false,
       Verdict::cancel, Verdict::cancel, ""},
      {"mail, clicked in a foreign frame", "mailto:someone@example.com", D::topOrFrame, kForeign,
       true, false, Verdict::cancel, Verdict::cancel, ""},
      {"an odd empty document", "about:blank?x", D::topOrFrame, kStart, true, false,
       Verdict::cancel, Verdict::cancel, ""},
      {"another about: page", "about:settings", D::top, kStart, true, false, Verdict::cancel,
       Verdict::cancel, ""},
      {"an unknown scheme", "ms-settings:display", D::topOrFrame, kStart, true, false,
       Verdict::cancel, Verdict::cancel, ""},
      {"a file at the top", "file:///C:/Windows/win.ini", D::top, kStart, true, false,
       Verdict::cancel, Verdict::cancel, ""},
      {"script", "javascript:alert(1)", D::frame, kStart, true, false, Verdict::cancel,
       Verdict::cancel, ""},
      // Where the engine does not say top or frame, web documents go ahead
      // (the top level's own load is asked again as it starts).
      {"top or frame, another origin", kForeign, D::topOrFrame, kForeign, false, false,
       Verdict::load, Verdict::cancel, ""},
      {"top or frame, start origin", kOwn, D::topOrFrame, "", false, false, Verdict::load,
       Verdict::load, ""},
      {"top or frame, emptied by a foreign frame", "about:blank", D::topOrFrame, kForeign, true,
       false, Verdict::cancel, Verdict::cancel, ""},
      {"top or frame, emptied by the start page", "about:blank", D::topOrFrame, kStart, false,
       false, Verdict::load, Verdict::load, ""},
      {"top or frame, emptied by the window", "about:blank", D::topOrFrame, "", false, true,
       Verdict::load, Verdict::load, ""},
      // Frames.
      {"frame of the start origin", kOwn, D::frame, "", false, false, Verdict::load, Verdict::load,
       ""},
      {"empty frame", "about:blank", D::frame, "", false, false, Verdict::load, Verdict::load, ""},
      {"inline frame", "about:srcdoc", D::frame, "", false, false, Verdict::load, Verdict::cancel,
       ""},
      {"frame of another origin", kForeign, D::frame, "", false, false, Verdict::load,
       Verdict::cancel, ""},
      {"data frame", "data:text/html,<p>", D::frame, "", false, false, Verdict::load,
       Verdict::cancel, ""},
      {"the sign-in hop in a frame", "https://signin.zendrikquarv.example/", D::frame, "", false,
       false, Verdict::load, Verdict::cancel, ""},
      // New windows are never made: handed on by the user's hand alone.
      {"new window from the start page, clicked", kOwn, D::newWindow, kStart, true, false,
       Verdict::handOff, Verdict::handOff, kOwn},
      {"new window from the start page, by script", kOwn, D::newWindow, kStart, false, false,
       Verdict::cancel, Verdict::cancel, ""},
      {"new window from a foreign frame, clicked", "https://elsewhere.example/", D::newWindow,
       kForeign, true, false, Verdict::cancel, Verdict::cancel, ""},
      {"new window with a file", "file:///C:/x.html", D::newWindow, kStart, true, false,
       Verdict::cancel, Verdict::cancel, ""},
      {"new window with a mail address", "mailto:a@example.com", D::newWindow, kStart, true, false,
       Verdict::handOff, Verdict::handOff, "mailto:a@example.com"},
  };
  // Each row runs under both settings, so a change meant for one kind of window shows up if it
  // alters the other.
  for (Frames frames : {Frames::anyOrigin, Frames::startOriginOnly}) {
    for (const NavigationCase& c : cases) {
      // Names the row and the setting in a failure message, since the checks below look alike for
      // all rows.
      SCOPED_TRACE(std::string(c.what) +
                   (frames == Frames::anyOrigin ? " (any frames)" : " (own frames)"));
      // Five rows expect a hand-off and all are asked at the same moment. With one shared policy
      // the fourth and fifth would be cancelled by the rate limit, and verdicts would depend on
      // row order.
      DocumentPolicy policy = policyWith(frames);  // a fresh rate for each
      NavigationRequest request;
      request.url = c.url;
      request.destination = c.destination;
      request.caller = c.caller;
      request.userGesture = c.gesture;
      request.byWindow = c.byWindow;
      const DocumentPolicy::Decision d = policy.navigation(request, kNow);
      // Picks the verdict column that belongs to the setting under test.
      const Verdict expected = frames == Frames::anyOrigin ? c.anyOriginFrames : c.ownFramesOnly;
      EXPECT_EQ(d.verdict, expected);
      // An address may come back only with handOff; with load or cancel it must be empty, so a
      // caller cannot pick up an address that was refused.
      EXPECT_EQ(d.address, expected == Verdict::handOff ? c.handedOn : "");
    }
  }
}

TEST(DocumentPolicy, AFewHandOffsAMinuteAndOnlyHandOffsCount) {
  // One policy serves all the steps, because the hand-offs it remembers between calls are what is
  // tested.
  DocumentPolicy policy = policyWith(Frames::anyOrigin);
  // Asks as the start page at atMs milliseconds after kNow and returns only the verdict.
  // Destination and byWindow keep their defaults.
  auto ask = [&](const char* url, bool gesture, long atMs) {
    NavigationRequest request;
    request.url = url;
    request.caller = kStart;
    request.userGesture = gesture;
    return policy.navigation(request, kNow + std::chrono::milliseconds(atMs)).verdict;
  };
  struct Step {
    const char* url;
    bool gesture;
    long atMs;
    Verdict verdict;
  };
  // Hand-offs at 0, 3 and 4 ms use up the three allowed. At 59999 all three still count; at 60000
  // the first is exactly a minute old and no longer does, so one more passes. At 60001 the oldest
  // is the one from 3 ms, aged 59998, hence the refusal; by 60004 it has expired. The refused
  // requests at 5 and 59999 take no place, or the one at 60000 would fail.
  const Step steps[] = {
      {"https://a.example/", true, 0, Verdict::handOff},
      {kOwn, false, 1, Verdict::load},                    // loads are never counted
      {"https://a.example/", false, 2, Verdict::cancel},  // nor refusals
      {"https://b.example/", true, 3, Verdict::handOff},
      {"mailto:x@example.com", true, 4, Verdict::handOff},
      {"https://c.example/", true, 5, Verdict::cancel},  // the fourth within the minute
      {"https://c.example/", true, 59999, Verdict::cancel},
      {"https://c.example/", true, 60000, Verdict::handOff},
      {"https://d.example/", true, 60001, Verdict::cancel},
      {"https://d.example/", true, 60004, Verdict::handOff},
  };
  // The steps must run in this order, with times that never go back, as each verdict rests on the
  // hand-offs before it.
  for (const Step& s : steps) {
    EXPECT_EQ(ask(s.url, s.gesture, s.atMs), s.verdict) << s.url << " at " << s.atMs << " ms";
  }
}

// The bridge, the host's scripts, downloads and script dialogs: one rule.
TEST(DocumentPolicy, StartDocuments) {
  // The policy can be const here: this question depends on the address alone and uses up no
  // hand-off.
  const DocumentPolicy policy = policyWith(Frames::anyOrigin);
  struct Case {
    const char* url;
    bool start;
  };
  // Scheme and host match in any letter case, and :443 equals the default port of https, so the
  // second row is the start origin whatever its path, query and fragment. A different scheme, user
  // information before the host, or a blob: address that merely contains the origin each make the
  // answer no.
  const Case cases[] = {
      {kStart, true},
      {"HTTPS://APPS.zendrikquarv.example:443/other?x#y", true},
      {"https://signin.zendrikquarv.example/login", false},  // shown, never trusted
      {"http://apps.zendrikquarv.example/", false},
      {"https://user@apps.zendrikquarv.example/", false},
      {"about:blank", false},
      {"data:text/html,x", false},
      {"blob:https://apps.zendrikquarv.example/0f1e", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(policy.isStartDocument(c.url), c.start) << c.url;
}

TEST(DocumentPolicy, DocumentsThatArrivedAfterRedirects) {
  // A document's final address, whether it sits at the top level, and whether it may stay under
  // each frames setting.
  struct Case {
    const char* url;
    bool top;
    bool anyOriginFrames;
    bool ownFramesOnly;
  };
  // Top level and frames follow different lists. The sign-in origin may stay at the top under both
  // settings, but as a frame only where any origin is allowed. Another site is the reverse at the
  // top: it must go under both settings, though it may stay as a frame under anyOrigin.
  const Case cases[] = {
      {kOwn, true, true, true},
      {"https://signin.zendrikquarv.example/done", true, true, true},
      {"about:blank", true, true, true},
      {"https://elsewhere.example/landing", true, false, false},
      {kOwn, false, true, true},
      {"https://elsewhere.example/frame", false, true, false},
      {"https://signin.zendrikquarv.example/frame", false, true, false},
  };
  // Both policies answer the same rows. They can be shared by all of them because documentMayStay
  // counts nothing, unlike hand-offs.
  const DocumentPolicy any = policyWith(Frames::anyOrigin);
  const DocumentPolicy own = policyWith(Frames::startOriginOnly);
  for (const Case& c : cases) {
    EXPECT_EQ(any.documentMayStay(c.url, c.top), c.anyOriginFrames) << c.url;
    EXPECT_EQ(own.documentMayStay(c.url, c.top), c.ownFramesOnly) << c.url;
  }
}

TEST(DocumentPolicy, UserInformationIsStripped) {
  struct Case {
    const char* url;
    const char* stripped;
  };
  const Case cases[] = {
      {"http://start@elsewhere/", "http://elsewhere/"},
      {"https://a:b@c@host.example:8443/p?q=@#@", "https://host.example:8443/p?q=@#@"},
      {"https://host.example/path@x", "https://host.example/path@x"},
      {"https://host.example?x@y", "https://host.example?x@y"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"https://@host.example/", "https://host.example/"},
      {"", ""},
  };
  // Called on the class, since stripping needs neither a start address nor a frames setting.
  for (const Case& c : cases) EXPECT_EQ(DocumentPolicy::withoutUserInfo(c.url), c.stripped);
}

}  // namespace
}  // namespace zq
