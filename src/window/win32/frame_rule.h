#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zq::win32 {

// Whether a frame inside the page may load `url`: a document of the start
// URL's origin, or an empty frame (about:blank), which the page itself fills.
// Every other address is refused, so a frame of another origin never comes
// into being inside the host's page.
bool frameNavigationAllowed(std::string_view startUrl, std::string_view url);

// What the window knows about one call of window.external.invoke.
struct CallContext {
  // The address of the window's current top-level document; nothing before
  // there is one.
  std::optional<std::string> topDocumentUrl;
  // The address of the document whose script made the call, when the
  // engine said which one it was.
  std::optional<std::string> callerUrl;
  // The addresses of the top-level document's frames, nested ones included;
  // nothing when they could not all be read (a frame whose address cannot be read counts as
  // one of another origin).
  std::optional<std::vector<std::string>> frameUrls;
};

// The address that stands for the document that made the call, for the
// window's origin rule: the calling document's when the top-level document is
// of the start URL's origin, else the top-level document's (a frame counts
// only inside the host's own page). When the engine did not name the caller,
// the top-level document's address while it holds no frame of another origin
// (empty frames aside), and nothing otherwise, since the call may have come
// from such a frame.
std::optional<std::string> callingDocumentUrl(std::string_view startUrl, const CallContext& call);

}  // namespace zq::win32
