// The extension that the engine loads into the page's process: the bridge's
// page side, with no observer.
#include <webkit2/webkit-web-extension.h>

#include "window/gtk/extension_documents.h"

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* userData) {
  zq::gtkpage::startPageBridge(extension, userData, nullptr);
}
