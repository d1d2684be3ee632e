#pragma once

#include <string>
#include <vector>

// The program's own command line on Windows.
namespace zq::win32 {

// The arguments after the program's name, read from the UTF-16 command line
// (the ANSI one has already lost every character outside the code page) and
// converted to UTF-8 once; a lone surrogate becomes U+FFFD.
std::vector<std::string> commandLineArguments();

}  // namespace zq::win32
