/*
 * Checks decideUrlAction, which maps an action number and a flag for the start origin to one of
 * three policies. Every row is asked twice, once for the start origin and once for any other. In
 * this table other origins never get allow, and the start origin gets it for just two actions,
 * running script and file download.
 */
#include "core/url_action_rule.h"

#include <gtest/gtest.h>

namespace zq {
namespace {

constexpr UrlPolicy A = UrlPolicy::allow;
constexpr UrlPolicy D = UrlPolicy::disallow;
constexpr UrlPolicy E = UrlPolicy::engines;

// The engine's URL actions, decided in code: what the start origin's
// documents may do, and what no document may do whatever the user's zone
// settings say.
TEST(UrlActionRule, DecidesEveryActionInCodeByOrigin) {
  struct Case {
    unsigned long action;
    // Printed when a row fails, since the compared policies alone would not tell which action was
    // meant.
    const char* what;
    UrlPolicy start;
    UrlPolicy other;
  };
  // The cross-site filter, the pop-up manager and drag-and-drop security yield engines for both
  // origins; elsewhere another origin gets disallow. The last row fixes the fallback for an
  // unlisted number: engines for the start origin, disallow for others. Numbers such as 0x1100 and
  // 0x13FF show that whole ranges are refused, not just the actions known by name.
  const Case cases[] = {
      {0x1001, "download signed controls", D, D},
      {0x1004, "download unsigned controls", D, D},
      {0x1100, "a future download action", D, D},
      {0x1200, "run controls", D, D},
      {0x1201, "script controls not marked safe", D, D},
      {0x1209, "scriptlets", D, D},
      {0x13FF, "the last control action", D, D},
      {0x1400, "run script", A, D},
      {0x1401, "script override safety", D, D},
      {0x1402, "script uses applets", D, D},
      {0x1405, "script safe controls", D, D},
      {0x1406, "data across domains", D, D},
      {0x1407, "script pastes", E, D},
      {0x1409, "the cross-site filter", E, E},
      {0x1601, "submit forms", E, D},
      {0x1605, "run applets", D, D},
      {0x1609, "mixed content", E, D},
      {0x1800, "install desktop items", D, D},
      {0x1802, "move or copy", D, D},
      {0x1803, "file download", A, D},
      {0x1804, "shell verbs", D, D},
      {0x1806, "run programs (high risk)", D, D},
      {0x1808, "run programs (low risk)", D, D},
      {0x1809, "the pop-up manager", E, E},
      {0x180A, "objects in rich text", D, D},
      {0x180B, "drag-and-drop security", E, E},
      {0x1A02, "cookies", E, D},
      {0x1C00, "applet permissions", D, D},
      {0x1E05, "software distribution", D, D},
      {0x2000, "binary behaviors", D, D},
      {0x2005, "other frameworks' controls", D, D},
      {0x2100, "MIME sniffing", D, D},
      {0x2101, "zone elevation", D, D},
      {0x2102, "unrestricted script windows", D, D},
      {0x2106, "data binding", D, D},
      {0x2300, "active content over restricted protocols", D, D},
      {0x9999, "an action the rule does not know", E, D},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decideUrlAction(c.action, true), c.start) << c.what;
    EXPECT_EQ(decideUrlAction(c.action, false), c.other) << c.what;
  }
}

}  // namespace
}  // namespace zq
