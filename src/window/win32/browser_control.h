#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "window/win32/browser_events.h"
#include "window/win32/control_site.h"

struct IDispatch;

namespace zq::win32 {

// The system browser control, in-place active over the whole client area of
// its parent window, on the site of control_site.h.
class BrowserControl {
 public:
  // `parent` is the parent window's handle. Nothing when the control cannot
  // be made; `error` then says why.
  static std::unique_ptr<BrowserControl> create(void* parent, IDispatch* external,
                                                SiteEvents siteEvents, BrowserEvents browserEvents,
                                                std::string& error);
  ~BrowserControl();
  BrowserControl(const BrowserControl&) = delete;
  BrowserControl& operator=(const BrowserControl&) = delete;

  // Starts loading `url` (an empty document for an empty URL) and returns.
  Error navigate(const std::string& url);

  // Covers the parent's client area again after it changed size.
  void fitToParent();
  // Gives the page the keyboard focus.
  void focus();
  // Lets the page handle its keyboard shortcuts; true when it took the
  // message (`msg` points to the thread's current message).
  bool translateAccelerator(void* msg);

  // Whether the current document's focus is in a text field, a text area or
  // editable content.
  bool focusInEditable() const;

  // The addresses of the current document's frames and of the frames nested
  // in them (none without a document); nothing when a frame's address or
  // document cannot be read.
  std::optional<std::vector<std::string>> frameUrls() const;

  // The address of the current document; nothing before there is one.
  std::optional<std::string> documentUrl() const;

  // Runs `script` through the current document's script object (see
  // evalInScriptObject). False when there is no document yet.
  bool eval(std::string_view script);

  // Deactivates and releases the control; safe to call more than once.
  void close();

 private:
  struct Impl;
  explicit BrowserControl(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zq::win32
