#pragma once

#include <string>
#include <string_view>
#include <vector>

// The Windows command line: one text that the started program splits back
// into its arguments by the usual rules of the system's C runtime.
namespace zq {

// `arg` written so that it splits back into exactly itself: quoted when it
// holds a space or a tab or is empty, each double quote preceded by a
// backslash, and every run of backslashes that ends at a double quote (the
// closing one included) doubled. Other backslashes stand unchanged.
std::string quoteArgument(std::string_view arg);

// The program name and the arguments, each quoted, separated by one space.
std::string buildCommandLine(std::string_view program, const std::vector<std::string>& args);

}  // namespace zq
