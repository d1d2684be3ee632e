// Which frames may load and which calls reach the bridge, as tables.

#include "window/win32/frame_rule.h"

#include <gtest/gtest.h>

#include "core/origin.h"

namespace zq::win32 {
namespace {

constexpr const char* kStart = "https://apps.zendrikquarv.example/zendrikquarv/index.html";

TEST(FrameRule, AFrameLoadsOnlyTheStartOriginOrNothing) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://apps.zendrikquarv.example/zendrikquarv/help.html", true},
      {"HTTPS://APPS.zendrikquarv.example:443/other", true},
      {"about:blank", true},
      {"About:Blank", true},
      {"https://ads.example/banner", false},
      {"http://apps.zendrikquarv.example/", false},
      {"https://apps.zendrikquarv.example:8443/", false},
      {"about:blank#x", false},
      {"javascript:parent.external.invoke('x')", false},
      {"data:text/html,<script>", false},
      {"file:///C:/x.html", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(frameNavigationAllowed(kStart, c.url), c.allowed) << c.url;
}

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
  for (const Case& c : cases) {
    const std::optional<std::string> caller = callingDocumentUrl(kStart, c.call);
    EXPECT_EQ(caller && sameOrigin(kStart, *caller), c.reaches) << c.what;
  }
}

}  // namespace
}  // namespace zq::win32
