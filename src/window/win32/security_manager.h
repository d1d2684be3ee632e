#pragma once

#include <functional>
#include <string>

struct IUnknown;

namespace zq::win32 {

// Whether the engine may trust the document at `url` (run its script, offer
// its downloads): one that the window's top level may show, of the start
// URL's origin or of one of the build's further origins, or the empty
// document. The window answers it from its document policy.
using TrustedDocument = std::function<bool(const std::wstring& url)>;

// The engine's security manager (IInternetSecurityManager), which the
// control asks the site's service provider for before it consults the zone
// settings in the user's registry. It decides every URL action in code
// (core/url_action_rule.h) and leaves the engine only the harmless ones and
// its zone mapping. The caller owns the one reference returned; nothing when
// out of memory.
IUnknown* newSecurityManager(TrustedDocument trusted);

// Turns on, for this process, the engine's feature controls that the window
// relies on, whatever the user's registry says of them. Returns how many the
// engine refused (0 when all were taken).
int lockEngineFeatures();

}  // namespace zq::win32
