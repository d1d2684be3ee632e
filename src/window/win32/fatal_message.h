#pragma once

#include <string>

namespace zq::win32 {

// Tells the user why the program stops, in a message box: a graphical
// program has no console where the standard error stream could be seen.
void showFatalMessage(const std::string& text);

}  // namespace zq::win32
