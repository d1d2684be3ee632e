/*
 * Shows the text in a topmost error box and returns once it is closed.
 */
#include "window/win32/fatal_message.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace zq::win32 {

void showFatalMessage(const std::string& text) {
  MessageBoxW(nullptr, widen(text).c_str(), L"Zendrik Quarv", MB_OK | MB_ICONERROR | MB_TOPMOST);
}

}  // namespace zq::win32
