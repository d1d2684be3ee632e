#include "window/win32/shortcut_rule.h"

#include <windows.h>

namespace zq::win32 {

bool isSwallowedShortcut(const KeyPress& press) {
  switch (press.key) {
    case VK_F5:  // reload, with any modifier
    case VK_F3:  // find
    case VK_BROWSER_BACK:
    case VK_BROWSER_FORWARD:
    case VK_BROWSER_REFRESH:
    case VK_BROWSER_STOP:
    case VK_BROWSER_SEARCH:
    case VK_BROWSER_FAVORITES:
    case VK_BROWSER_HOME:
      return true;
    case VK_BACK:  // back (Shift: forward) unless it deletes a character
      return !press.inEditableField && !press.ctrl && !press.alt;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_HOME:
      return press.alt && !press.ctrl;
    case 'R':  // reload
    case 'N':  // new window
    case 'O':  // Open dialog
    case 'L':  // Open dialog
    case 'P':  // print
    case 'F':  // find
    case 'S':  // save as
      return press.ctrl && !press.alt;
    default:
      return false;
  }
}

}  // namespace zq::win32
