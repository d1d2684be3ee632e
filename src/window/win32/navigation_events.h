#pragma once

#include <functional>
#include <optional>
#include <string>

#include "window/document_policy.h"
#include "window/win32/browser_events.h"

namespace zq::win32 {

// What the window gives the control's events for its document policy.
struct DocumentPolicyHooks {
  // The window's policy; null once the window is gone.
  std::function<DocumentPolicy*()> policy;
  // The address of the top level's current document, which asks for the
  // top level's navigations here: frames hold only the start origin's
  // documents, so no frame of another origin can ask.
  std::function<std::optional<std::string>()> topDocument;
  // An address for the user's browser or mail program, once the event that
  // asked for it has returned: the host's own hand-off.
  std::function<void(const std::string& address)> handOff;
  // Where the top level goes back to when a document that it must not show
  // has arrived: the start page.
  std::string startUrl;
};

// Puts the window's document policy into the control's events:
// - a top-level navigation that the policy refuses is cancelled, and an
//   address that it hands on goes to `handOff`. The control's event carries
//   no gesture flag: it counts as the top document's own, under the policy's
//   rate of hand-offs;
// - a new window is never made; its address is handed on only when the
//   control says that the user started it from a start-origin document;
// - a frame loads only what the policy lets a frame load;
// - a document that arrives where it may not stay after all (a server
//   redirect, which the navigation's own event does not see) is replaced: a
//   frame's by an empty one, the top level's by the start page as often as
//   the reload bound allows, and by the empty document once it is spent.
void applyDocumentPolicy(BrowserEvents& events, DocumentPolicyHooks hooks);

}  // namespace zq::win32
