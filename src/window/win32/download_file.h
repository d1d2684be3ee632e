#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/error.h"
#include "window/win32/security_manager.h"

namespace zq::win32 {

// What a download's save checks besides the user's choice.
struct SaveRules {
  // Every address that the fetch passes, redirects included: a link of the
  // start origin that redirects to another origin's file saves nothing.
  TrustedDocument sourceAllowed;
  // Whether the user could add a file to the folder held by `folder` (a
  // handle) without the host's rights.
  std::function<bool(void* folder)> userMayWrite;
};

// Whether the signed-in user, unelevated, may add a file to the folder held
// by `folder` (opened with READ_CONTROL): checked against the folder's
// access list with the unelevated side of the host's token (its linked
// token), or the host's own token where it has no such side (not elevated).
// The elevated host must not write where only administrators may, on a
// choice that a program of the user could have steered.
bool userMayWriteUnelevated(void* folder);

// The user's Downloads folder (the known folder), or nothing.
std::optional<std::wstring> downloadsFolder();

// The system's save dialog, owned by `owner` (a window handle), opened in
// the user's Downloads folder (not the folder that the dialog remembers for
// the program, which any program of the user can preset) on
// `suggestedName`, asking before it replaces a file.
std::optional<std::wstring> askSaveTarget(void* owner, const std::wstring& suggestedName);

// Fetches `url` into `target`. The target's folder is opened through no link
// that a program of the user made (platform/win32/page_path.h) and held; it
// is refused when the user could not write there unelevated. The content is
// written into a new file of the host's own made in that held folder by one
// name, marked as coming from the Internet (its Zone.Identifier stream,
// written through the file's handle), and put in the target's place by its
// handle: a failed fetch leaves whatever stood there, and no path is looked
// up again once the folder is held.
Error saveUrlToFile(const std::wstring& url, const std::wstring& target, const SaveRules& rules);

}  // namespace zq::win32
