#pragma once

#include <functional>
#include <optional>
#include <string>

#include "window/win32/security_manager.h"

struct IUnknown;

namespace zq::win32 {

// What the control's downloads need of the window. No download happens
// without the user's choice: a download that a document of the start URL's
// origin starts asks for its file in the save dialog, which itself confirms
// the replacement of a file that exists; every other download is dropped
// before anything is fetched or written.
struct DownloadHooks {
  // Whether the document that starts downloads (the window's current
  // document: frames of another origin never load) is of the start origin.
  std::function<bool()> startedByStartOrigin;
  // Whether an address that a download comes from, the address it was
  // redirected to included, is of the start origin or of one of the build's
  // further origins.
  TrustedDocument sourceAllowed;
  // The save dialog, opened on `suggestedName`: the chosen full path, or
  // nothing when the user cancelled.
  std::function<std::optional<std::wstring>(const std::wstring& suggestedName)> chooseTarget;
  // Fetches `url` into `target` (download_file.h); false when it failed.
  std::function<bool(const std::wstring& url, const std::wstring& target)> save;
};

// The control's download manager (IDownloadManager), which the control asks
// the site's service provider for. It answers every download itself, so the
// engine's own download handling never runs. The caller owns the one
// reference returned; nothing when out of memory.
IUnknown* newDownloadManager(DownloadHooks hooks);

// The name that a save dialog offers for a download from `url`: its last
// path element, decoded, or "download" when it has none that a file could bear.
std::wstring suggestedDownloadName(const std::wstring& url);

}  // namespace zq::win32
