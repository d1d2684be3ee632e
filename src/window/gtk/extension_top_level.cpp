#include "window/gtk/extension_top_level.h"

#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <utility>

#include "window/document_policy.h"

namespace zq::gtkpage {
namespace {

constexpr const char* kRefusedAddress = "zendrik-quarv-refused:";

bool same(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

gboolean onSendRequest(WebKitWebPage* page, WebKitURIRequest* request,
                       WebKitURIResponse* redirected, gpointer data) {
  auto* policy = static_cast<DocumentPolicy*>(data);
  const char* pending = webkit_web_page_get_uri(page);
  const char* url = webkit_uri_request_get_uri(request);
  // The top level's load asks for the page's address; its redirect follows
  // a response for that address.
  const bool topLevel =
      redirected ? same(webkit_uri_response_get_uri(redirected), pending) : same(url, pending);
  if (!topLevel || !url) return FALSE;
  NavigationRequest load;
  load.url = url;
  load.destination = Destination::top;
  if (policy->navigation(load, DocumentPolicy::Clock::now()).verdict ==
      DocumentPolicy::Verdict::load) {
    return FALSE;
  }
  webkit_web_page_send_message_to_view(
      page, webkit_user_message_new(kTopRefusedMessage, g_variant_new("(ss)", pending, url)),
      nullptr, nullptr, nullptr);
  // Sent to an address that the engine cannot load, the load fails at once
  // and the document that was shown stays (a cancelled request would
  // commit an empty document in its place).
  webkit_uri_request_set_uri(request, kRefusedAddress);
  return FALSE;
}

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer data) {
  g_signal_connect(page, "send-request", G_CALLBACK(onSendRequest), data);
}

}  // namespace

void guardTopLevel(WebKitWebExtension* extension, std::string startUrl,
                   std::vector<std::string> extraOrigins) {
  // Lives as long as the process: the extension is never unloaded.
  auto* policy = new DocumentPolicy(std::move(startUrl), std::move(extraOrigins),
                                    DocumentPolicy::Frames::anyOrigin);
  g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), policy);
}

}  // namespace zq::gtkpage
