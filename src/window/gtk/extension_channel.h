#pragma once

#include <glib.h>
#include <webkit2/webkit-web-extension.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "core/text_buffer.h"
#include "platform/posix/descriptors.h"
#include "window/gtk/channel_protocol.h"
#include "window/gtk/engine_observer.h"
#include "window/gtk/extension_large_text.h"

// The page's end of the page channel: it carries the document's invoke calls
// to the host and runs the host's scripts, while a call is open and between
// calls.
namespace zq::gtkpage {

struct Bridge {
  posix::Fd fd;        // nothing while not connected
  unsigned watch = 0;  // the main loop's watch on `fd` between calls
  // Where the host listens and the token it gave, kept for connecting again:
  // a connection that was lost is made anew for the next document.
  std::string path;
  std::string token;
  // The start page's address: the documents of its origin alone may show
  // script dialogs.
  std::string startUrl;
  EngineObserver* observer = nullptr;  // none in the product
  WebKitFrame* mainFrame = nullptr;    // strong reference
  // The main frame's current document: the number this process gave it and
  // its script context (a strong reference). The host's scripts run only in
  // the document they are meant for.
  std::uint32_t documentNumber = 0;
  JSCContext* documentContext = nullptr;
  int depth = 0;                   // open invoke calls and host scripts
  std::deque<TextBuffer> scripts;  // one script buffer per nesting level
  DocumentTools tools;

  Bridge() = default;
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;
  ~Bridge();

  void drop();
  // Room for `length` bytes in the kept script buffer of nesting level
  // `level`: large ones in huge pages, warm once an earlier script used
  // them. Nothing when there is no memory.
  char* scriptRoom(int level, std::size_t length);
};

// Connects to the host and proves this process with the token; the
// connection is watched between calls. False when the host cannot be reached.
bool connectBridge(Bridge& bridge);

// What an invoke function knows of the document it was made for.
struct CallingDocument {
  Bridge* bridge;
  std::uint32_t number;
  std::string url;
};

// window.external.invoke of the document `data` (a CallingDocument) stands
// for: exactly one string argument, otherwise nothing.
void onInvoke(GPtrArray* args, gpointer data);

}  // namespace zq::gtkpage
