#pragma once

#include <string_view>

namespace zq {

// Whether a link (junction, mount point, symbolic link) whose owner is the
// security identifier `sid` (its text form, "S-1-5-…") was made by the
// system or an administrator, and so may be followed on a path that the
// page names: the owner is SYSTEM, the Administrators group or the
// installer's service. A link that a program of the user made is owned by
// the user, and is refused.
bool isTrustedLinkOwner(std::string_view sid);

}  // namespace zq
