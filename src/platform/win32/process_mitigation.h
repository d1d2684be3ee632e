#pragma once

#include <cstddef>

#include "core/error.h"

// Process-wide protections that the elevated host asks the system for at
// start. Include only from Windows-only files.
namespace zq::win32 {

// The shapes of the system's SetProcessMitigationPolicy (policy, its
// structure, the structure's size) and GetProcessMitigationPolicy (process,
// policy, structure, size), so that a test can stand in for them.
using SetMitigationFn = int(__stdcall*)(int policy, void* buffer, std::size_t size);
using GetMitigationFn = int(__stdcall*)(void* process, int policy, void* buffer, std::size_t size);

// Asks `set` to refuse, for the whole process, to follow a junction or
// mount point that no administrator made (the redirection trust policy).
// Null `set` (a system without the call) and a refusal (a system that lacks
// the policy) are failures that the host goes on after: the paths that the
// page names are then checked link by link (win32/page_path.h).
Error trustOnlyAdministratorRedirections(SetMitigationFn set);

// Whether `get` says that the policy is enforced for this process; false
// where it cannot tell.
bool redirectionTrustIsOn(GetMitigationFn get);

// The same with the system's own calls, looked up in kernel32, which every
// process has loaded from the system folder.
Error trustOnlyAdministratorRedirections();
bool redirectionTrustIsOn();

}  // namespace zq::win32
