#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct IDispatch;
struct IServiceProvider;

namespace zq::win32 {

// Receives each text that the page passes to window.external.invoke: UTF-8,
// cut before its first NUL, on the page's thread, inside the page's call,
// with the address of the calling document when the engine told which
// document called (nothing when it did not).
using ExternalSink =
    std::function<void(const std::string& text, const std::optional<std::string>& callerUrl)>;

// Finds the address of the calling document from the caller's service
// provider that the engine passes to IDispatchEx::InvokeEx.
using CallerLookup = std::function<std::optional<std::string>(IServiceProvider* caller)>;

// The object behind window.external, an IDispatchEx so that the engine says
// who calls. It answers to the one member name "invoke" (letter case
// matched); a call with exactly one string argument hands the string to
// `sink`, with the caller's address from `lookup` for a call through
// InvokeEx; every other call does nothing and returns normally. A text whose
// UTF-8 form is longer than `largestText` bytes, or that there is no memory
// for, is refused: the call returns normally and `sink` never sees it, so
// the page keeps a working object. The caller owns the one reference
// returned.
inline constexpr std::uint64_t kLargestInvokeText = std::uint64_t{1} << 32;
IDispatch* newExternalDispatch(ExternalSink sink, CallerLookup lookup,
                               std::uint64_t largestText = kLargestInvokeText);

// The length of `text`'s UTF-8 form, a lone surrogate counted as U+FFFD.
std::uint64_t utf8Length(std::wstring_view text);

}  // namespace zq::win32
