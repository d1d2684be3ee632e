#pragma once

#include <functional>
#include <string>

struct IDispatch;

namespace zq::win32 {

// Receives each text that the page passes to window.external.invoke: UTF-8,
// cut before its first NUL, on the page's thread, inside the page's call.
using ExternalSink = std::function<void(const std::string& text)>;

// The object behind window.external. It answers to the one member name
// "invoke" (letter case matched); a call with exactly one string argument
// hands the string to `sink`, every other call does nothing and returns
// normally. The caller owns the one reference returned.
IDispatch* newExternalDispatch(ExternalSink sink);

}  // namespace zq::win32
