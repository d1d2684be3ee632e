#include "window/win32/frame_rule.h"

#include "core/ascii.h"
#include "core/origin.h"

namespace zq::win32 {
namespace {

bool isEmptyFrame(std::string_view url) { return ascii::equalsNoCase(url, "about:blank"); }

}  // namespace

bool frameNavigationAllowed(std::string_view startUrl, std::string_view url) {
  return isEmptyFrame(url) || sameOrigin(startUrl, url);
}

std::optional<std::string> callingDocumentUrl(std::string_view startUrl, const CallContext& call) {
  if (!call.topDocumentUrl || !sameOrigin(startUrl, *call.topDocumentUrl)) {
    return call.topDocumentUrl;
  }
  if (call.callerUrl) return call.callerUrl;
  if (!call.frameUrls) return std::nullopt;
  for (const std::string& frame : *call.frameUrls) {
    if (!frameNavigationAllowed(startUrl, frame)) return std::nullopt;
  }
  return call.topDocumentUrl;
}

}  // namespace zq::win32
