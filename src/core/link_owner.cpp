#include "core/link_owner.h"

namespace zq {

bool isTrustedLinkOwner(std::string_view sid) {
  // Elevated administrators own what they make as the Administrators group
  // (the default owner of their token), services as SYSTEM, and the
  // system's own folders belong to the installer's service.
  constexpr std::string_view kTrusted[] = {
      "S-1-5-18",                                                        // SYSTEM
      "S-1-5-32-544",                                                    // BUILTIN\Administrators
      "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",  // TrustedInstaller
  };
  for (std::string_view trusted : kTrusted) {
    if (sid == trusted) return true;
  }
  return false;
}

}  // namespace zq
