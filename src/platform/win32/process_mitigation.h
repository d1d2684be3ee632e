#pragma once

#include <cstddef>

// Process-wide protections that the elevated host asks the system for at
// start. Include only from Windows-only files.
namespace zq::win32 {

// The shape of the system's SetProcessMitigationPolicy (policy, its
// structure, the structure's size), so that a test can stand in for it.
using SetMitigationFn = int(__stdcall*)(int policy, void* buffer, std::size_t size);

// Asks `set` to refuse, for the whole process, to follow a junction or
// mount point that no administrator made (the redirection trust policy):
// every path the page names then passes only through links that an
// administrator put there. Null `set` (a system without the call) and a
// refusal (a system that lacks the policy) are no failure: the host goes on
// without it. Returns whether the system took it.
bool trustOnlyAdministratorRedirections(SetMitigationFn set);

// The same with the system's own call, looked up in kernel32, which every
// process has loaded from the system folder.
bool trustOnlyAdministratorRedirections();

}  // namespace zq::win32
