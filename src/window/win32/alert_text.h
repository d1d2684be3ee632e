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

// Where a script of the host goes. Into the page when its document is of the
// start URL's origin; otherwise nothing of the host reaches the document,
// but an alert (the aborted start's) is shown by the window itself, since no
// document of the start origin is there to show it: none yet, an empty
// document, an error page.
enum class ScriptRoute { page, ownMessage, nowhere };
ScriptRoute scriptRoute(std::string_view script, bool documentOfStartOrigin);

}  // namespace zq::win32
