#include "core/url_action_rule.h"

namespace zq {
namespace {

// The engine's URL actions by their documented numbers (urlmon).
constexpr unsigned long kDownloadControlsFirst = 0x1000, kDownloadControlsLast = 0x11FF;
constexpr unsigned long kControlsFirst = 0x1200, kControlsLast = 0x13FF;
constexpr unsigned long kScriptRun = 0x1400;
constexpr unsigned long kScriptOverrideSafety = 0x1401;
constexpr unsigned long kScriptJavaUse = 0x1402;
constexpr unsigned long kScriptSafeControls = 0x1405;
constexpr unsigned long kCrossDomainData = 0x1406;
constexpr unsigned long kScriptXssFilter = 0x1409;
constexpr unsigned long kHtmlJavaRun = 0x1605;
constexpr unsigned long kShellFirst = 0x1800, kShellLast = 0x19FF;
constexpr unsigned long kShellFileDownload = 0x1803;
constexpr unsigned long kShellPopupManager = 0x1809;
constexpr unsigned long kShellEnhancedDragDropSecurity = 0x180B;
constexpr unsigned long kShellSecureDragSource = 0x180D;
constexpr unsigned long kJavaFirst = 0x1C00, kJavaLast = 0x1CFF;
constexpr unsigned long kSoftwareDistributionFirst = 0x1E00, kSoftwareDistributionLast = 0x1EFF;
constexpr unsigned long kBehaviorRun = 0x2000;
constexpr unsigned long kDotNetControls = 0x2005;
constexpr unsigned long kFeatureMimeSniffing = 0x2100;
constexpr unsigned long kFeatureZoneElevation = 0x2101;
constexpr unsigned long kFeatureWindowRestrictions = 0x2102;
constexpr unsigned long kFeatureDataBinding = 0x2106;
constexpr unsigned long kRestrictedProtocols = 0x2300;

bool within(unsigned long action, unsigned long first, unsigned long last) {
  return action >= first && action <= last;
}

}  // namespace

UrlPolicy decideUrlAction(unsigned long action, bool trusted) {
  // Controls, their download, applets, binary behaviors and the programs of
  // other frameworks: never, for any document.
  if (within(action, kDownloadControlsFirst, kDownloadControlsLast) ||
      within(action, kControlsFirst, kControlsLast) || action == kScriptOverrideSafety ||
      action == kScriptJavaUse || action == kScriptSafeControls || action == kHtmlJavaRun ||
      within(action, kJavaFirst, kJavaLast) ||
      within(action, kSoftwareDistributionFirst, kSoftwareDistributionLast) ||
      action == kBehaviorRun || action == kDotNetControls) {
    return UrlPolicy::disallow;
  }
  // "Allow" here switches one of the engine's own protections off: MIME
  // sniffing, zone elevation, unrestricted script windows, data binding,
  // active content over restricted protocols, data across domains.
  if (action == kFeatureMimeSniffing || action == kFeatureZoneElevation ||
      action == kFeatureWindowRestrictions || action == kFeatureDataBinding ||
      action == kRestrictedProtocols || action == kCrossDomainData) {
    return UrlPolicy::disallow;
  }
  if (within(action, kShellFirst, kShellLast)) {
    // The pop-up manager and the drag-and-drop checks are protections
    // whose "allow" turns them on: the engine's choice keeps them.
    if (action == kShellPopupManager || action == kShellEnhancedDragDropSecurity ||
        action == kShellSecureDragSource) {
      return UrlPolicy::engines;
    }
    // A download goes to the host's download manager, which asks the user.
    if (action == kShellFileDownload) {
      return trusted ? UrlPolicy::allow : UrlPolicy::disallow;
    }
    // Shell verbs, desktop items, moves and copies, programs by risk.
    return UrlPolicy::disallow;
  }
  if (action == kScriptRun) return trusted ? UrlPolicy::allow : UrlPolicy::disallow;
  if (action == kScriptXssFilter) return UrlPolicy::engines;  // a filter, on by the engine
  return trusted ? UrlPolicy::engines : UrlPolicy::disallow;
}

}  // namespace zq
