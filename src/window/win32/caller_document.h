#pragma once

#include <optional>
#include <string>

struct IServiceProvider;

namespace zq::win32 {

// The address of the document whose script called window.external, asked of
// the caller's service provider for its window (SID_SHTMLWindow) and then of
// that window's document. Nothing when any step fails.
std::optional<std::string> callerDocumentUrl(IServiceProvider* caller);

}  // namespace zq::win32
