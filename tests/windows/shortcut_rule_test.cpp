// Which of the control's keys the window swallows, as a table.

#include "window/win32/shortcut_rule.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace zq::win32 {
namespace {

// Each row hands one key press to isSwallowedShortcut and compares the answer with the row's
// verdict, so covering another key takes only another row. Keys recur with different modifiers
// because the verdict hangs on the whole combination: Left passes but Alt+Left is swallowed, and R
// passes alone or with Ctrl+Alt but not with Ctrl alone.
TEST(ShortcutRule, SwallowsKeysThatLeaveThePageAndKeepsEditingKeys) {
  struct Case {
    const char* what;
    // Filled by position: key code, Ctrl, Alt, Shift, editable target. Trailing flags left out
    // count as not set, so {'N', true, false, true} is Ctrl+Shift+N outside a text field.
    KeyPress press;
    bool swallowed;
  };
  // Names the fifth flag in the Backspace rows: VK_BACK is swallowed without it and passes with
  // it.
  constexpr bool kEditable = true;
  const Case cases[] = {
      {"F5", {VK_F5}, true},
      {"Ctrl+F5", {VK_F5, true}, true},
      {"Ctrl+R", {'R', true}, true},
      {"Ctrl+N", {'N', true}, true},
      {"Ctrl+Shift+N", {'N', true, false, true}, true},
      {"Ctrl+O", {'O', true}, true},
      {"Ctrl+L", {'L', true}, true},
      {"Ctrl+P", {'P', true}, true},
      {"Ctrl+F", {'F', true}, true},
      {"F3", {VK_F3}, true},
      {"Ctrl+S", {'S', true}, true},
      {"Alt+Left", {VK_LEFT, false, true}, true},
      {"Alt+Right", {VK_RIGHT, false, true}, true},
      {"Alt+Home", {VK_HOME, false, true}, true},
      {"Backspace on the page", {VK_BACK}, true},
      {"Shift+Backspace on the page", {VK_BACK, false, false, true}, true},
      {"browser Back key", {VK_BROWSER_BACK}, true},
      {"browser Refresh key", {VK_BROWSER_REFRESH}, true},
      {"browser Home key", {VK_BROWSER_HOME}, true},
      // Editing, moving and the clipboard pass.
      {"Backspace in a text field", {VK_BACK, false, false, false, kEditable}, false},
      {"Ctrl+Backspace in a text field", {VK_BACK, true, false, false, kEditable}, false},
      {"Ctrl+C", {'C', true}, false},
      {"Ctrl+V", {'V', true}, false},
      {"Ctrl+X", {'X', true}, false},
      {"Ctrl+A", {'A', true}, false},
      {"Ctrl+Z", {'Z', true}, false},
      {"Tab", {VK_TAB}, false},
      {"Shift+Tab", {VK_TAB, false, false, true}, false},
      {"Enter", {VK_RETURN}, false},
      {"Delete", {VK_DELETE}, false},
      {"Left", {VK_LEFT}, false},
      {"Home", {VK_HOME}, false},
      {"Ctrl+Left", {VK_LEFT, true}, false},
      {"R typed", {'R'}, false},
      {"N typed with Shift", {'N', false, false, true}, false},
      {"AltGr+R (Ctrl+Alt)", {'R', true, true}, false},
      {"Escape", {VK_ESCAPE}, false},
  };
  for (const Case& c : cases) {
    // The row's name identifies the failing case, since all rows share this line; EXPECT lets the
    // remaining rows run after a mismatch.
    EXPECT_EQ(isSwallowedShortcut(c.press), c.swallowed) << c.what;
  }
}

}  // namespace
}  // namespace zq::win32
