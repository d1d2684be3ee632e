#pragma once

#include <string>
#include <string_view>

struct IDispatch;

namespace zq::win32 {

// The script as it reaches the page: cut before its first NUL and wrapped so
// that it runs as the body of a function called at once in the global scope.
std::string wrapScript(std::string_view script);

// Calls the global `eval` of a document's script object with the wrapped
// script, synchronously. False when there is no script object, no `eval`, or
// the script fails to compile or throws; the failure is kept from the page.
bool evalInScriptObject(IDispatch* scriptObject, std::string_view script);

}  // namespace zq::win32
