/*
 * Picks the address that a call is judged by: the top-level document comes first, then the named
 * caller, then the frame list.
 */
#include "window/win32/frame_rule.h"

#include "window/document_policy.h"

namespace zq::win32 {

std::optional<std::string> callingDocumentUrl(const DocumentPolicy& policy,
                                              const CallContext& call) {
  if (!call.topDocumentUrl || !policy.isStartDocument(*call.topDocumentUrl)) {
    return call.topDocumentUrl;
  }
  if (call.callerUrl) return call.callerUrl;
  if (!call.frameUrls) return std::nullopt;
  for (const std::string& frame : *call.frameUrls) {
    // One refused frame is enough to give nothing; an empty list passes.
    if (!policy.frameMayLoad(frame)) return std::nullopt;
  }
  return call.topDocumentUrl;
}

}  // namespace zq::win32
