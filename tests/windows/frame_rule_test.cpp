// Which document stands for a call of the bridge, as a table (which frames
// may load is in the document policy's table).

#include "window/win32/frame_rule.h"

#include <gtest/gtest.h>

#include "window/document_policy.h"

namespace zq::win32 {
namespace {

// Checks, row by row, which document callingDocumentUrl names for a call, given the top-level
// document, the caller and the list of frames. The answer then goes to the policy's
// isStartDocument, and a call reaches the bridge only if both steps succeed.
constexpr const char* kStart = "https://apps.zendrikquarv.example/zendrikquarv/index.html";

TEST(FrameRule, ACallReachesTheBridgeOnlyFromTheStartOrigin) {
  using Frames = std::vector<std::string>;
  const std::string own = "https://apps.zendrikquarv.example/zendrikquarv/index.html";
  const std::string ownFrame = "https://apps.zendrikquarv.example/zendrikquarv/frame.html";
  const std::string ad = "https://ads.example/banner";
  struct Case {
    const char* what;
    CallContext call;
    bool reaches;
  };
  // An empty list means that there are no frames, while nullopt means that they could not be read.
  // With an unknown caller, one foreign frame or an unreadable list is enough to refuse, since the
  // call might have come from there. A known caller is judged by its own URL, whatever frames
  // stand beside it.
  const Case cases[] = {
      {"the page itself", {own, own, Frames{}}, true},
      {"a frame of the page's origin", {own, ownFrame, Frames{ownFrame}}, true},
      {"a frame of another origin", {own, ad, Frames{ad}}, false},
      {"the page, beside a frame of another origin", {own, own, Frames{ad}}, true},
      {"caller unknown, no frames", {own, std::nullopt, Frames{}}, true},
      {"caller unknown, own and empty frames",
       {own, std::nullopt, Frames{ownFrame, "about:blank"}},
       true},
      {"caller unknown, a frame of another origin",
       {own, std::nullopt, Frames{ownFrame, ad}},
       false},
      {"caller unknown, frames unreadable", {own, std::nullopt, std::nullopt}, false},
      {"top-level document of another origin", {ad, own, Frames{}}, false},
      {"no document", {std::nullopt, own, Frames{}}, false},
      {"caller is an empty frame", {own, std::string("about:blank"), Frames{"about:blank"}}, false},
  };
  const DocumentPolicy policy(kStart, {}, DocumentPolicy::Frames::startOriginOnly);
  for (const Case& c : cases) {
    const std::optional<std::string> caller = callingDocumentUrl(policy, c.call);
    // No document at all counts as not reaching the bridge.
    EXPECT_EQ(caller && policy.isStartDocument(*caller), c.reaches) << c.what;
  }
}

}  // namespace
}  // namespace zq::win32
