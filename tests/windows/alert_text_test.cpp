// The message of the host's alert, read from the script as a table.

#include "window/win32/alert_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zq::win32 {
namespace {

TEST(AlertText, ReadsOneAlertOfAStringLiteral) {
  struct Case {
    const char* script;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"alert(\"Unable to create application support directory, aborting.\")",
       "Unable to create application support directory, aborting."},
      {"  alert( \"a\" ) ;  ", "a"},
      {"alert(\"\")", ""},
      {R"(alert("q\"b\\s\/n\nt\tu\u00e9"))", "q\"b\\s/n\nt\tu\xc3\xa9"},
      {R"(alert("\ud83d\ude00 \ud83d"))", "\xf0\x9f\x98\x80 \xef\xbf\xbd"},
      // Anything else is not shown.
      {"alert('single')", std::nullopt},
      {"alert(\"a\" + x)", std::nullopt},
      {"alert(\"a\"); init()", std::nullopt},
      {"alert(\"unterminated)", std::nullopt},
      {"alert(\"bad \\q escape\")", std::nullopt},
      {"alert(\"\\u12\")", std::nullopt},
      {"window.alert(\"a\")", std::nullopt},
      {"confirm(\"a\")", std::nullopt},
      {"init()", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(alertText(c.script), c.text) << c.script;
  }
}

}  // namespace
}  // namespace zq::win32

namespace zq::win32 {
namespace {

// The aborted start's alert is seen whatever document stands in the window
// (none yet, an empty one, an error page); no other script of the host
// reaches a document of another origin.
TEST(ScriptRoute, TheAbortAlertIsShownOverAnyDocumentOfAnotherOrigin) {
  const char* abort = "alert(\"Unable to create application support directory, aborting.\")";
  struct Case {
    const char* script;
    bool startOrigin;
    ScriptRoute route;
  };
  const Case cases[] = {
      {abort, true, ScriptRoute::page},
      {abort, false, ScriptRoute::ownMessage},
      {"api.readFileOnSuccess()", true, ScriptRoute::page},
      {"api.readFileOnSuccess()", false, ScriptRoute::nowhere},
      {"api.data={\"DataPath\":\"C:\\\\x\"}", false, ScriptRoute::nowhere},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scriptRoute(c.script, c.startOrigin), c.route) << c.script << " " << c.startOrigin;
  }
}

}  // namespace
}  // namespace zq::win32
