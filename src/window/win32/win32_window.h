#pragma once

#include <functional>
#include <memory>
#include <string>

#include "window/win32/browser_control.h"
#include "window/window.h"

namespace zq::win32 {

// Creates the window on the system browser control: the per-user browser
// emulation value is written first, then a fixed-size top-level window whose
// client area is `settings.width` by `settings.height`, centred in the work
// area of the primary monitor with its top-left corner inside it, shown in
// the process's start-up show state and focused, with the control loading
// `settings.url`. Texts from window.external.invoke reach the invoke handler
// only from a document of the start URL's origin. Nothing when any step
// fails; `error` then says why.
std::unique_ptr<Window> createWindow(const WindowSettings& settings, std::string& error);

// What makes the window's browser control, in BrowserControl::create's shape:
// it receives the events through which the control's site and the control
// reach the window.
using MakeBrowserControl = std::function<std::unique_ptr<BrowserControl>(
    void* parent, IDispatch* external, SiteEvents siteEvents, BrowserEvents browserEvents,
    std::string& error)>;

// The same window on a control that `makeControl` makes.
std::unique_ptr<Window> createWindow(const WindowSettings& settings,
                                     const MakeBrowserControl& makeControl, std::string& error);

}  // namespace zq::win32
