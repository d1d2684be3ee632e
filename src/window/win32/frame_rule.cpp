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

bool callMayUseBridge(std::string_view startUrl, const CallContext& call) {
  if (!call.topDocumentUrl || !sameOrigin(startUrl, *call.topDocumentUrl)) return false;
  if (call.callerUrl) return sameOrigin(startUrl, *call.callerUrl);
  if (!call.frameUrls) return false;
  for (const std::string& frame : *call.frameUrls) {
    if (!frameNavigationAllowed(startUrl, frame)) return false;
  }
  return true;
}

}  // namespace zq::win32
