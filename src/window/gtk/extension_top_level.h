#pragma once

#include <string>
#include <vector>

typedef struct _WebKitWebExtension WebKitWebExtension;

namespace zq::gtkpage {

// The name of the message that tells the window of a top-level load that
// was refused: "(ss)", the address that the load asked for and the one that
// was refused (a server redirect's target, or the same address).
inline constexpr const char* kTopRefusedMessage = "zq-top-refused";

// Stops every request of the top level's own load, and of each of its server
// redirects, that leads where the top level may not show a document, before
// it leaves the page's process: the window's document policy for the start
// URL and the build's further origins. The page's process knows which load
// a request belongs to (the page's address follows the top level's pending
// load); the window's engine does not say it. The window is told of each
// refusal, and may hand the address on when the user asked for it.
void guardTopLevel(WebKitWebExtension* extension, std::string startUrl,
                   std::vector<std::string> extraOrigins);

}  // namespace zq::gtkpage
