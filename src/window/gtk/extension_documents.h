#pragma once

#include <glib.h>
#include <webkit2/webkit-web-extension.h>

#include "window/gtk/engine_observer.h"

namespace zq::gtkpage {

// Starts the bridge in the page's process with the host's start-up data
// (where it listens, the token it gave this process, the start URL and the
// build's further origins separated by blanks): from now on each document of
// the main frame gets `window.external.invoke`, every document keeps the
// origin it was made with, only the start origin's documents show script
// dialogs, and the top level's own loads keep to the document policy. `observer`, when given,
// outlives the process. Nothing happens for data of another shape.
void startPageBridge(WebKitWebExtension* extension, const GVariant* userData,
                     EngineObserver* observer);

}  // namespace zq::gtkpage
