#pragma once

#include <functional>

#include "window/win32/download_manager.h"
#include "window/win32/security_manager.h"

struct IDispatch;
struct IOleClientSite;
struct IOleInPlaceObject;

namespace zq::win32 {

// What the control's site tells the window.
struct SiteEvents {
  // The engine disables (false) and enables again (true) the host's modeless
  // work around its own modal dialogs (alert, confirm, prompt), whose message
  // loop would otherwise run queued work in the middle of a page statement.
  std::function<void(bool enabled)> modeless;
  // Whether the page's focus is in an editable field; asked only for
  // Backspace.
  std::function<bool()> focusInEditable;
  // The control's downloads, which the site answers through its service
  // provider (download_manager.h).
  DownloadHooks downloads;
  // Whether the engine may trust the document at an address, for the site's
  // security manager (security_manager.h).
  TrustedDocument trustedDocument;
};

// The container side of the browser control: client site, in-place site and
// frame, UI handler and command target in one object. It shows no context
// menu of the engine's own, draws no 3-D border, keeps script errors to
// itself, swallows the built-in shortcuts of shortcut_rule.h and gives the
// page `external` as window.external. `parent` is the
// window's handle. The caller owns the one reference returned; nothing when
// out of memory.
IOleClientSite* newControlSite(void* parent, IDispatch* external, SiteEvents events);

// The control's in-place object, told of position changes the engine asks for.
void setSiteInPlaceObject(IOleClientSite* site, IOleInPlaceObject* inPlace);

// Cuts the site's ties to the window, the external object and the events when
// the control is released (the engine may hold the site a little longer). A
// modeless count still open is closed through the events first.
void detachControlSite(IOleClientSite* site);

}  // namespace zq::win32
