// Runs inside the page's process. Gives the main frame's document
// `window.external.invoke` and carries its calls to the host over the socket
// that the host named, answering the host's scripts while a call is open and
// between calls.
#include <glib-unix.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <deque>
#include <string>

#include "window/gtk/channel_protocol.h"

namespace {

namespace ch = zq::gtkchannel;

struct Bridge {
  int fd = -1;
  WebKitFrame* mainFrame = nullptr;  // strong reference
  int depth = 0;                     // open invoke calls and host scripts
  std::deque<std::string> buffers;   // one script buffer per nesting level (stable)

  ~Bridge() {
    if (fd >= 0) ::close(fd);
    if (mainFrame) g_object_unref(mainFrame);
  }

  void drop() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  std::string& bufferAt(int level) {
    if (static_cast<std::size_t>(level) >= buffers.size()) buffers.resize(level + 1);
    return buffers[level];
  }
};

// Evaluates one host script in the main frame's current document. A failure
// is reported to the host only: the exception is cleared so that it never
// reaches the page's own code, even when the script runs inside its call.
bool evaluate(Bridge& bridge, const char* script, std::size_t length) {
  if (!bridge.mainFrame) return false;
  JSCContext* context = webkit_frame_get_js_context(bridge.mainFrame);
  if (!context) return false;
  JSCValue* result = jsc_context_evaluate(context, script, static_cast<gssize>(length));
  bool ok = jsc_context_get_exception(context) == nullptr;
  jsc_context_clear_exception(context);
  if (result) g_object_unref(result);
  g_object_unref(context);
  return ok;
}

// Reads one message; Eval is run and answered here. False when the
// connection failed.
bool serveOne(Bridge& bridge, ch::Kind& kind) {
  unsigned char head[ch::kHeaderSize];
  ch::Header header;
  if (!ch::readAll(bridge.fd, head, sizeof head) || !ch::decodeHeader(head, header)) {
    bridge.drop();
    return false;
  }
  kind = header.kind;
  // Each nesting level keeps its buffer at the largest size it has needed:
  // fresh memory for a large script costs more than the copy into it.
  int level = bridge.depth;
  std::string& buffer = bridge.bufferAt(level);
  auto length = static_cast<std::size_t>(header.length);
  if (buffer.size() < length) buffer.resize(length);
  if (!ch::readAll(bridge.fd, buffer.data(), length)) {
    bridge.drop();
    return false;
  }
  if (header.kind != ch::Kind::Eval) return true;
  ++bridge.depth;
  bool ok = evaluate(bridge, bridge.buffers[level].data(), length);
  --bridge.depth;
  if (bridge.fd >= 0 && !ch::writeMessage(bridge.fd, ch::Kind::EvalDone, ok ? ch::kOk : 0, {}))
    bridge.drop();
  return true;
}

// Scripts that the host starts between calls (from its queued tasks).
gboolean onReadable(gint, GIOCondition, gpointer data) {
  auto* bridge = static_cast<Bridge*>(data);
  ch::Kind kind;
  if (bridge->fd < 0 || !serveOne(*bridge, kind)) return G_SOURCE_REMOVE;
  return G_SOURCE_CONTINUE;
}

// window.external.invoke: exactly one string argument, otherwise nothing.
void onInvoke(GPtrArray* args, gpointer data) {
  auto* bridge = static_cast<Bridge*>(data);
  if (bridge->fd < 0 || !bridge->mainFrame || args->len != 1) return;
  auto* value = static_cast<JSCValue*>(g_ptr_array_index(args, 0));
  if (!jsc_value_is_string(value)) return;
  gchar* text = jsc_value_to_string(value);
  if (!text) return;
  const gchar* uri = webkit_frame_get_uri(bridge->mainFrame);
  std::string suffix = ch::encodeInvokeSuffix(uri ? uri : "");
  bool sent = ch::writeMessage(bridge->fd, ch::Kind::Invoke, bridge->depth == 0 ? ch::kTopLevel : 0,
                               text, suffix);
  g_free(text);
  if (!sent) {
    bridge->drop();
    return;
  }
  ++bridge->depth;
  ch::Kind kind = ch::Kind::Eval;
  while (bridge->fd >= 0 && serveOne(*bridge, kind) && kind != ch::Kind::Return) {
  }
  --bridge->depth;
}

void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame,
                           gpointer data) {
  auto* bridge = static_cast<Bridge*>(data);
  if (!webkit_frame_is_main_frame(frame)) return;
  if (bridge->mainFrame != frame) {
    g_object_ref(frame);
    if (bridge->mainFrame) g_object_unref(bridge->mainFrame);
    bridge->mainFrame = frame;
  }
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* global = jsc_context_get_global_object(context);
  JSCValue* external = jsc_value_new_object(context, nullptr, nullptr);
  JSCValue* invoke = jsc_value_new_function_variadic(context, "invoke", G_CALLBACK(onInvoke),
                                                     bridge, nullptr, G_TYPE_NONE);
  jsc_value_object_set_property(external, "invoke", invoke);
  jsc_value_object_set_property(global, "external", external);
  g_object_unref(invoke);
  g_object_unref(external);
  g_object_unref(global);
  g_object_unref(context);
  if (bridge->fd >= 0 && !ch::writeMessage(bridge->fd, ch::Kind::Document, 0, {})) bridge->drop();
}

int connectTo(const char* path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (std::strlen(path) >= sizeof address.sun_path) return -1;
  std::strcpy(address.sun_path, path);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  int size = 4 << 20;
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  return fd;
}

void freeBridge(gpointer data) { delete static_cast<Bridge*>(data); }

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* userData) {
  const gchar* path = nullptr;
  const gchar* token = nullptr;
  auto* data = const_cast<GVariant*>(userData);
  if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE("(ss)"))) return;
  g_variant_get(data, "(&s&s)", &path, &token);

  auto* bridge = new Bridge;
  g_object_set_data_full(G_OBJECT(extension), "zq-bridge", bridge, freeBridge);
  bridge->fd = connectTo(path);
  if (bridge->fd < 0 || !ch::writeMessage(bridge->fd, ch::Kind::Hello, 0, token)) {
    bridge->drop();
    return;
  }
  g_unix_fd_add(bridge->fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), onReadable,
                bridge);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(onWindowObjectCleared), bridge);
}
