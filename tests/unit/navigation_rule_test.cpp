/*
 * Checks how a rule built from a start URL and a list of further origins judges URLs: first what
 * becomes of a top-level navigation, then whether a document reached after redirects may stay.
 * Both tables run through one shared constant rule, while a file start URL gets a rule of its own.
 * The last test splits the text form of an origin list into separate strings.
 */
#include "core/navigation_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zq {
namespace {

using Top = NavigationRule::Top;

// The start URL counts by its origin, so other.html on the same host loads too. The second
// argument adds an origin that may load at the top level.
const NavigationRule kRule("https://apps.zendrikquarv.example/zendrikquarv/index.html",
                           {"https://signin.zendrikquarv.example"});

TEST(NavigationRule, TopLevelNavigations) {
  struct Case {
    const char* url;
    Top top;
  };
  const Case cases[] = {
      {"https://apps.zendrikquarv.example/zendrikquarv/other.html?x=1", Top::load},
      {"HTTPS://APPS.zendrikquarv.example:443/", Top::load},
      {"about:blank", Top::load},
      {"https://signin.zendrikquarv.example/login?next=/", Top::load},
      // Another origin: the user's browser shows it, never the host.
      {"https://evil.test/", Top::openInBrowser},
      {"http://apps.zendrikquarv.example/zendrikquarv/index.html", Top::openInBrowser},
      {"https://apps.zendrikquarv.example:8443/", Top::openInBrowser},
      {"https://signin.zendrikquarv.example.evil.test/", Top::openInBrowser},
      {"HTTP://127.0.0.1:8080/", Top::openInBrowser},
      // Nothing else leaves the host either, and nothing else is shown.
      {"file:///C:/Windows/win.ini", Top::cancel},
      {"ms-settings:display", Top::cancel},
      {"search-ms:query=x", Top::cancel},
      {"mailto:someone@example.com", Top::cancel},
      {"javascript:alert(1)", Top::cancel},
      {"data:text/html,<p>x</p>", Top::cancel},
      {"about:settings", Top::cancel},
      {"", Top::cancel},
  };
  for (const Case& c : cases) EXPECT_EQ(kRule.topNavigation(c.url), c.top) << c.url;
}

TEST(NavigationRule, DocumentsAfterRedirects) {
  // The last flag matters for frames alone: evil.test/landing at the top level is refused with
  // either value, but evil.test/frame stays once the flag is false.
  struct Case {
    const char* url;
    bool topLevel;
    bool framesOfStartOriginOnly;
    bool stays;
  };
  const Case cases[] = {
      {"https://apps.zendrikquarv.example/a", true, true, true},
      {"https://signin.zendrikquarv.example/done", true, true, true},
      {"about:blank", true, false, true},
      // A start-origin address that the server redirected elsewhere.
      {"https://evil.test/landing", true, false, false},
      {"https://evil.test/landing", true, true, false},
      {"https://apps.zendrikquarv.example/frame", false, true, true},
      {"about:blank", false, true, true},
      {"https://evil.test/frame", false, true, false},
      // The hop is for the top level only, never a frame of the host's page.
      {"https://signin.zendrikquarv.example/frame", false, true, false},
      // Where frames of other origins load (cut off from the bridge).
      {"https://evil.test/frame", false, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kRule.documentMayStay(c.url, c.topLevel, c.framesOfStartOriginOnly), c.stays)
        << c.url << " top " << c.topLevel << " strict frames " << c.framesOfStartOriginOnly;
  }
}

// A file start URL stands for one file: adding #x still names it, but other.html is cancelled, as
// a file address is not handed to the browser.
TEST(NavigationRule, FileStartUrlAndNoFurtherOrigins) {
  const NavigationRule rule("file:///C:/App/index.html", {});
  EXPECT_EQ(rule.topNavigation("file:///C:/App/index.html#x"), Top::load);
  EXPECT_EQ(rule.topNavigation("file:///C:/App/other.html"), Top::cancel);
  EXPECT_EQ(rule.topNavigation("https://apps.zendrikquarv.example/"), Top::openInBrowser);
}

TEST(NavigationRule, SplitsTheBuildsList) {
  EXPECT_EQ(NavigationRule::splitOrigins(""), std::vector<std::string>{});
  // The double space and the trailing one yield no empty entries. The extra parentheses keep the
  // macro from splitting the braced list at its comma.
  EXPECT_EQ(NavigationRule::splitOrigins("https://a.test  https://b.test:8443 "),
            (std::vector<std::string>{"https://a.test", "https://b.test:8443"}));
}

}  // namespace
}  // namespace zq
