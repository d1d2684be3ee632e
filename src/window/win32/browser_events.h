#pragma once

#include <functional>
#include <string>

struct IDispatch;
struct IUnknown;

namespace zq::win32 {

// What the control's events tell the window.
struct BrowserEvents {
  // The page asked for a new window (window.open, a link with a target of
  // its own, Shift-click) with the address `url` (empty when unknown), from
  // the document at `opener` (as the control names it), and `byUser` when
  // the control says that the user's own action started it. The window is
  // never made: it would be a browser window of its own, outside the host
  // and with the host's rights.
  std::function<void(const std::string& url, const std::string& opener, bool byUser)>
      newWindowCancelled;
  // Whether a frame inside the page (not the top-level document) may start
  // loading `url`; the navigation is cancelled when not. Without it every
  // frame navigation is cancelled.
  std::function<bool(const std::string& url)> frameNavigationAllowed;
  // Whether the top-level document may go to `url`; the navigation is
  // cancelled when not. Without it every top-level navigation goes ahead.
  std::function<bool(const std::string& url)> topNavigationAllowed;
  // Whether a document that has arrived at `url` may stay, at the top level
  // or in a frame. Its address is asked again once it has arrived
  // (NavigateComplete2, DocumentComplete), since the navigation's own event
  // does not see server redirects; when not, `replaceDocument` is called
  // with the browser that holds it (the control or the frame's).
  std::function<bool(const std::string& url, bool topLevel)> documentMayStay;
  std::function<void(IDispatch* browser, bool topLevel)> replaceDocument;
};

// The receiver of the control's DWebBrowserEvents2, to be connected to its
// connection point. The caller owns the one reference returned; nothing when
// out of memory.
IDispatch* newBrowserEventSink(BrowserEvents events);

// The control itself, which raises the events of the top-level document:
// compared by COM identity with the object that an event names.
void setTopLevelBrowser(IDispatch* sink, IUnknown* browser);

// Cuts the sink's ties to the window when the control is released (the
// engine may hold the sink a little longer).
void detachBrowserEventSink(IDispatch* sink);

}  // namespace zq::win32
