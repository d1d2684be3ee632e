#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zq {
class DocumentPolicy;
}

namespace zq::win32 {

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
// window's document policy: the calling document's when the top-level
// document is one of the start origin's, else the top-level document's (a
// frame counts only inside the host's own page). When the engine did not
// name the caller, the top-level document's address while every frame is
// one that the policy lets a frame load (here: the start origin's and empty
// ones), and nothing otherwise, since the call may have come from another.
std::optional<std::string> callingDocumentUrl(const DocumentPolicy& policy,
                                              const CallContext& call);

}  // namespace zq::win32
