#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zq::win32 {

// The message of a script that is one call of alert with one double-quoted
// string literal, `alert("...")` with an optional semicolon and surrounding
// white space, with the literal's escapes resolved (\" \\ \/ \b \f \n \r \t
// and \uXXXX, surrogate pairs joined). Nothing for every other script: the
// window shows such a message itself when there is no document to run it.
std::optional<std::string> alertText(std::string_view script);

}  // namespace zq::win32
