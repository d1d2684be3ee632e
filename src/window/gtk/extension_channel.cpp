#include "window/gtk/extension_channel.h"

#include <glib-unix.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <new>

namespace zq::gtkpage {
namespace {

namespace ch = gtkchannel;

// Evaluates one host script in the main frame's current document, provided
// that it is document number `document`; a script meant for a document that
// has been replaced meanwhile fails without running. A failure is reported
// to the host only: the exception is cleared so that it never reaches the
// page's own code, even when the script runs inside its call.
bool evaluate(Bridge& bridge, std::uint32_t document, const char* script, std::size_t length) {
  if (!bridge.mainFrame || document == 0 || document != bridge.documentNumber) return false;
  JSCContext* context = webkit_frame_get_js_context(bridge.mainFrame);
  if (!context) return false;
  if (context != bridge.documentContext) {
    g_object_unref(context);
    return false;
  }
  bool ok = false;
  if (length < kLargeText ||
      !evaluateLarge(bridge.tools, context, script, length, ok, bridge.observer)) {
    JSCValue* result;
    {
      EngineWork work(bridge.observer);
      result = jsc_context_evaluate(context, script, static_cast<gssize>(length));
    }
    ok = jsc_context_get_exception(context) == nullptr;
    jsc_context_clear_exception(context);
    if (result) g_object_unref(result);
  }
  g_object_unref(context);
  return ok;
}

// Reads one message; Eval is run and answered here. False when the
// connection failed.
bool serveOne(Bridge& bridge, ch::Kind& kind) {
  unsigned char head[ch::kHeaderSize];
  ch::Header header;
  if (!ch::readAll(bridge.fd.get(), head, sizeof head) || !ch::decodeHeader(head, header)) {
    bridge.drop();
    return false;
  }
  kind = header.kind;
  // Each nesting level keeps its buffer: a script may run a nested call
  // whose scripts must not overwrite it.
  auto length = static_cast<std::size_t>(header.length);
  char* buffer = bridge.scriptRoom(bridge.depth, length);
  if ((length != 0 && !buffer) || !ch::readAll(bridge.fd.get(), buffer, length)) {
    bridge.drop();
    return false;
  }
  if (header.kind != ch::Kind::Eval) return true;
  ++bridge.depth;
  bool ok = evaluate(bridge, header.flags, buffer, length);
  --bridge.depth;
  if (bridge.observer) bridge.observer->scriptAnswering();
  if (bridge.fd && !ch::writeMessage(bridge.fd.get(), ch::Kind::EvalDone, ok ? ch::kOk : 0, {}))
    bridge.drop();
  return true;
}

// Scripts that the host starts between calls (from its queued tasks).
gboolean onReadable(gint, GIOCondition, gpointer data) {
  auto* bridge = static_cast<Bridge*>(data);
  ch::Kind kind;
  if (!bridge->fd || !serveOne(*bridge, kind)) return G_SOURCE_REMOVE;
  return G_SOURCE_CONTINUE;
}

posix::Fd connectTo(const char* path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (std::strlen(path) >= sizeof address.sun_path) return {};
  std::strcpy(address.sun_path, path);
  posix::Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return {};
  ch::setLargeBuffers(fd.get());
  return fd;
}

}  // namespace

Bridge::~Bridge() {
  tools.clear();
  if (documentContext) g_object_unref(documentContext);
  drop();
  if (mainFrame) g_object_unref(mainFrame);
}

void Bridge::drop() {
  if (watch) g_source_remove(watch);
  watch = 0;
  fd.reset();
}

char* Bridge::scriptRoom(int level, std::size_t length) {
  while (scripts.size() <= static_cast<std::size_t>(level)) scripts.emplace_back();
  TextBuffer& script = scripts[level];
  script.clear();
  try {
    script.reserve(length);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return script.data();
}

bool connectBridge(Bridge& bridge) {
  bridge.fd = connectTo(bridge.path.c_str());
  if (!bridge.fd || !ch::writeMessage(bridge.fd.get(), ch::Kind::Hello, 0, bridge.token)) {
    bridge.drop();
    return false;
  }
  bridge.watch =
      g_unix_fd_add(bridge.fd.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                    onReadable, &bridge);
  return true;
}

// The text goes with the number and URL of the document whose invoke this
// is, as they were when the document was made.
void onInvoke(GPtrArray* args, gpointer data) {
  auto* caller = static_cast<CallingDocument*>(data);
  Bridge* bridge = caller->bridge;
  if (!bridge->fd || !bridge->mainFrame || args->len != 1) return;
  auto* value = static_cast<JSCValue*>(g_ptr_array_index(args, 0));
  if (!jsc_value_is_string(value)) return;
  ch::InvokeTail tail{caller->url, caller->number};
  std::uint32_t flags = bridge->depth == 0 ? ch::kTopLevel : 0;
  LargeSend large = sendLarge(bridge->fd.get(), bridge->tools, jsc_value_get_context(value), value,
                              flags, tail, bridge->observer);
  bool sent = large == LargeSend::Sent;
  if (large == LargeSend::NotLarge) {
    gchar* text;
    {
      EngineWork work(bridge->observer);
      text = jsc_value_to_string(value);
    }
    if (!text) return;
    if (bridge->observer) bridge->observer->textSending();
    sent = ch::writeMessage(bridge->fd.get(), ch::Kind::Invoke, flags, text,
                            ch::encodeInvokeSuffix(tail));
    g_free(text);
  }
  if (sent) {
    ++bridge->depth;
    ch::Kind kind = ch::Kind::Eval;
    while (bridge->fd && serveOne(*bridge, kind) && kind != ch::Kind::Return) {
    }
    --bridge->depth;
  } else {
    bridge->drop();
  }
  if (bridge->observer) bridge->observer->callReturned();
}

}  // namespace zq::gtkpage
