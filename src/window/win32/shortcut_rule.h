#pragma once

namespace zq::win32 {

// A key going down, as the control is about to handle it.
struct KeyPress {
  unsigned key = 0;  // the virtual-key code
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  // The focus is in a text field, a text area or editable content, where
  // Backspace deletes a character.
  bool inEditableField = false;
};

// True for the control's built-in shortcuts that leave the page, reload it,
// open a window or a dialog of the browser's own (Open, Print, Find, Save):
// F5 and Ctrl+R, Ctrl+N, Ctrl+O and Ctrl+L, Ctrl+P, Ctrl+F and F3, Ctrl+S,
// Alt+Left, Alt+Right and Alt+Home, Backspace outside an editable field and
// the keyboard's browser keys. Such a key is swallowed: neither the engine
// nor the page sees it. Editing keys, Tab, Enter and the clipboard's
// shortcuts pass.
bool isSwallowedShortcut(const KeyPress& press);

}  // namespace zq::win32
