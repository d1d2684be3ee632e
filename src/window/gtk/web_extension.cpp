// Runs inside the page's process. Gives the main frame's document
// `window.external.invoke` and carries its calls to the host over the socket
// that the host named, answering the host's scripts while a call is open and
// between calls.
#include <glib-unix.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <new>
#include <string>

#include "core/text_buffer.h"
#include "platform/memory.h"
#include "window/gtk/channel_protocol.h"

namespace {

namespace ch = zq::gtkchannel;

// From this size on, texts take the paths that spare copies of the whole
// text: a script becomes a string and runs through the document's own
// `eval`, and an invoke text is encoded part by part into a kept buffer.
constexpr std::size_t kLargeText = std::size_t{64} << 10;
// A part's byte count and the units it took travel packed in one number.
constexpr double kPartFactor = 8388608.0;
static_assert(ch::kPartSize < 8388608);

// The document's own functions, taken before any of its scripts ran, so that
// the page cannot replace them under the host's texts.
constexpr const char* kToolsScript =
    "(function(){var e=new TextEncoder(),f=TextEncoder.prototype.encodeInto,"
    "l=String.prototype.slice,U=Uint8Array,A=ArrayBuffer,a=Reflect.apply;"
    "return [eval,function(s){return s.length;},function(s,i,b){"
    "var r=a(f,e,[i?a(l,s,[i]):s,new U(b)]);return r.read*8388608+r.written;},"
    "function(n){return new A(n);}];})()";

// Microseconds on the monotonic clock, for the engine time that the page's
// side reports to a host that times its calls.
std::uint64_t micros() { return static_cast<std::uint64_t>(g_get_monotonic_time()); }

void unrefValue(JSCValue*& value) {
  if (value) g_object_unref(value);
  value = nullptr;
}

// The current document's context and its functions; all empty when they
// could not be taken.
struct DocumentTools {
  JSCContext* context = nullptr;
  JSCValue* eval = nullptr;
  JSCValue* length = nullptr;
  JSCValue* encode = nullptr;
  JSCValue* makeBuffer = nullptr;
  // The engine's memory (its objects may hold no other) that large invoke
  // texts are encoded into part by part, kept for the next one. No script
  // of the page can reach it. A text is sent whole before any nested call
  // can start, so one buffer serves every nesting level.
  JSCValue* partBuffer = nullptr;
  // Set once the document's policy refused a string evaluation; a policy
  // only ever tightens within one document.
  bool evalRefused = false;

  ~DocumentTools() { clear(); }
  void clear() {
    unrefValue(eval);
    unrefValue(length);
    unrefValue(encode);
    unrefValue(makeBuffer);
    unrefValue(partBuffer);
    if (context) g_object_unref(context);
    context = nullptr;
    evalRefused = false;
  }
};

struct Bridge {
  int fd = -1;
  unsigned watch = 0;  // the main loop's watch on `fd` between calls
  // Where the host listens and the token it gave, kept for connecting again:
  // a connection that was lost is made anew for the next document.
  std::string path;
  std::string token;
  // The host times its calls (a benchmark): invoke texts and finished
  // scripts carry the engine's time for them.
  bool timed = false;
  WebKitFrame* mainFrame = nullptr;  // strong reference
  // The main frame's current document: the number this process gave it and
  // its script context (a strong reference). The host's scripts run only in
  // the document they are meant for.
  std::uint32_t documentNumber = 0;
  JSCContext* documentContext = nullptr;
  int depth = 0;                       // open invoke calls and host scripts
  std::deque<zq::TextBuffer> scripts;  // one script buffer per nesting level
  DocumentTools tools;

  ~Bridge() {
    tools.clear();
    if (documentContext) g_object_unref(documentContext);
    drop();
    if (mainFrame) g_object_unref(mainFrame);
  }

  void drop() {
    if (watch) g_source_remove(watch);
    watch = 0;
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  // Room for `length` bytes in the kept script buffer of nesting level
  // `level`: large ones in huge pages, warm once an earlier script used
  // them. Nothing when there is no memory.
  char* scriptRoom(int level, std::size_t length) {
    while (scripts.size() <= static_cast<std::size_t>(level)) scripts.emplace_back();
    zq::TextBuffer& script = scripts[level];
    script.clear();
    try {
      script.reserve(length);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    return script.data();
  }
};

void takeTools(DocumentTools& tools, JSCContext* context) {
  tools.clear();
  JSCValue* list = jsc_context_evaluate(context, kToolsScript, -1);
  bool ok = jsc_context_get_exception(context) == nullptr && list && jsc_value_is_array(list);
  jsc_context_clear_exception(context);
  if (ok) {
    tools.eval = jsc_value_object_get_property_at_index(list, 0);
    tools.length = jsc_value_object_get_property_at_index(list, 1);
    tools.encode = jsc_value_object_get_property_at_index(list, 2);
    tools.makeBuffer = jsc_value_object_get_property_at_index(list, 3);
    ok = jsc_value_is_function(tools.eval) && jsc_value_is_function(tools.length) &&
         jsc_value_is_function(tools.encode) && jsc_value_is_function(tools.makeBuffer);
  }
  if (list) g_object_unref(list);
  if (!ok) {
    tools.clear();
    return;
  }
  tools.context = JSC_CONTEXT(g_object_ref(context));
}

// True when the tools belong to the document that `context` runs.
bool toolsFor(const DocumentTools& tools, JSCContext* context) {
  return tools.context && tools.context == context;
}

// Calls `function` with `args`; false when it threw (the exception is
// cleared). The result goes to `result` when asked for.
bool call(JSCContext* context, JSCValue* function, std::initializer_list<JSCValue*> args,
          JSCValue** result = nullptr) {
  JSCValue* value = jsc_value_function_callv(function, static_cast<guint>(args.size()),
                                             const_cast<JSCValue**>(args.begin()));
  bool ok = jsc_context_get_exception(context) == nullptr;
  jsc_context_clear_exception(context);
  if (result && ok) {
    *result = value;
  } else if (value) {
    g_object_unref(value);
  }
  return ok;
}

// A large script runs through the document's `eval` from a string made
// straight from the received bytes: for tens of megabytes the engine's
// script entry point, which copies the text once more, took about half as
// long again (measured on the engine's first run of such a text). The
// script is a wrapped function expression, so running it as global eval
// code changes nothing. A document whose policy forbids string evaluation
// refuses a tiny probe first (before the script could have run), and then
// takes the other path.
bool evaluateLarge(DocumentTools& tools, JSCContext* context, const char* script,
                   std::size_t length, bool& ok, std::uint64_t& engineMicros) {
  if (tools.evalRefused || !toolsFor(tools, context)) return false;
  JSCValue* probe = jsc_value_new_string(context, "0");
  bool allowed = call(context, tools.eval, {probe});
  g_object_unref(probe);
  if (!allowed) {
    tools.evalRefused = true;
    return false;
  }
  std::uint64_t start = micros();
  GBytes* bytes = g_bytes_new_static(script, length);
  JSCValue* text = jsc_value_new_string_from_bytes(context, bytes);
  g_bytes_unref(bytes);
  if (!text) return false;
  ok = call(context, tools.eval, {text});
  g_object_unref(text);
  engineMicros = micros() - start;
  return true;
}

// Evaluates one host script in the main frame's current document, provided
// that it is document number `document`; a script meant for a document that
// has been replaced meanwhile fails without running. A failure is reported
// to the host only: the exception is cleared so that it never reaches the
// page's own code, even when the script runs inside its call. `engineMicros`
// gets the engine's own time for it.
bool evaluate(Bridge& bridge, std::uint32_t document, const char* script, std::size_t length,
              std::uint64_t& engineMicros) {
  if (!bridge.mainFrame || document == 0 || document != bridge.documentNumber) return false;
  JSCContext* context = webkit_frame_get_js_context(bridge.mainFrame);
  if (!context) return false;
  if (context != bridge.documentContext) {
    g_object_unref(context);
    return false;
  }
  bool ok = false;
  if (length < kLargeText ||
      !evaluateLarge(bridge.tools, context, script, length, ok, engineMicros)) {
    std::uint64_t start = micros();
    JSCValue* result = jsc_context_evaluate(context, script, static_cast<gssize>(length));
    engineMicros = micros() - start;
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
  if (!ch::readAll(bridge.fd, head, sizeof head) || !ch::decodeHeader(head, header)) {
    bridge.drop();
    return false;
  }
  kind = header.kind;
  // Each nesting level keeps its buffer: a script may run a nested call
  // whose scripts must not overwrite it.
  auto length = static_cast<std::size_t>(header.length);
  char* buffer = bridge.scriptRoom(bridge.depth, length);
  if ((length != 0 && !buffer) || !ch::readAll(bridge.fd, buffer, length)) {
    bridge.drop();
    return false;
  }
  if (header.kind != ch::Kind::Eval) return true;
  ++bridge.depth;
  std::uint64_t engineMicros = 0;
  bool ok = evaluate(bridge, header.flags, buffer, length, engineMicros);
  --bridge.depth;
  std::uint32_t flags = (ok ? ch::kOk : 0) | (bridge.timed ? ch::kTimed : 0);
  std::string time = bridge.timed ? ch::encodeEngineTime(engineMicros) : std::string();
  if (bridge.fd >= 0 && !ch::writeMessage(bridge.fd, ch::Kind::EvalDone, flags, time))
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

// One part of a large invoke text: the UTF-8 bytes of the text from unit
// `offset` on that fit the part buffer, and the units they took.
bool encodePart(DocumentTools& tools, JSCContext* context, JSCValue* value, double offset,
                std::string_view& bytes, double& units, std::uint64_t& engineMicros) {
  JSCValue* at = jsc_value_new_number(context, offset);
  JSCValue* packed = nullptr;
  std::uint64_t start = micros();
  bool ok = call(context, tools.encode, {value, at, tools.partBuffer}, &packed);
  engineMicros += micros() - start;
  g_object_unref(at);
  if (!ok) return false;
  double both = jsc_value_to_double(packed);
  g_object_unref(packed);
  gsize size = 0;
  void* data = jsc_value_array_buffer_get_data(tools.partBuffer, &size);
  if (!data || !(both >= 0)) return false;
  double written = std::fmod(both, kPartFactor);
  units = (both - written) / kPartFactor;
  if (written > static_cast<double>(size)) return false;
  bytes = std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(written));
  return true;
}

// What an invoke text's message ends with: the engine's time for the text,
// for a host that times its calls; nothing otherwise.
std::string timeFor(const Bridge& bridge, std::uint64_t engineMicros) {
  return bridge.timed ? ch::encodeEngineTime(engineMicros) : std::string();
}

enum class LargeSend { NotLarge, Sent, Failed };

// Sends a large invoke text as UTF-8, encoded by the document's own encoder
// (a lone surrogate becomes U+FFFD) part by part into the kept part buffer:
// no copy of the whole text is ever made on this side, and the host reads
// each part while the next one is being encoded. NotLarge when the text is
// small or the encoder is unavailable; the caller converts it then.
LargeSend sendLarge(Bridge& bridge, JSCContext* context, JSCValue* value, std::uint32_t flags,
                    ch::InvokeTail tail) {
  DocumentTools& tools = bridge.tools;
  if (!toolsFor(tools, context)) return LargeSend::NotLarge;
  JSCValue* lengthValue = nullptr;
  if (!call(context, tools.length, {value}, &lengthValue)) return LargeSend::NotLarge;
  double total = jsc_value_to_double(lengthValue);
  g_object_unref(lengthValue);
  if (!(total >= static_cast<double>(kLargeText)) || total > 1e12) return LargeSend::NotLarge;
  if (!tools.partBuffer) {
    JSCValue* size = jsc_value_new_number(context, static_cast<double>(ch::kPartSize));
    JSCValue* buffer = nullptr;
    bool made = call(context, tools.makeBuffer, {size}, &buffer);
    g_object_unref(size);
    if (!made) return LargeSend::NotLarge;
    if (!jsc_value_is_array_buffer(buffer)) {
      g_object_unref(buffer);
      return LargeSend::NotLarge;
    }
    tools.partBuffer = buffer;
  }
  // Most texts take a byte a unit; the host makes room for that at once.
  auto expectedMiB = static_cast<std::uint32_t>(std::min(total / 1048576.0 + 1, 4096.0));
  double offset = 0;
  bool first = true;
  std::uint64_t engineMicros = 0;
  for (;;) {
    std::string_view bytes;
    double units = 0;
    if (!encodePart(tools, context, value, offset, bytes, units, engineMicros) ||
        (units <= 0 && offset < total)) {
      // Parts already sent end without a text; before any, the caller's own
      // conversion takes over.
      if (first) return LargeSend::NotLarge;
      return ch::writeMessage(bridge.fd, ch::Kind::Invoke, (flags & ~ch::kTimed) | ch::kAbandoned,
                              {})
                 ? LargeSend::Sent
                 : LargeSend::Failed;
    }
    offset += units;
    bool last = offset >= total;
    bool sent =
        last ? ch::writeMessage(bridge.fd, ch::Kind::Invoke, flags, bytes,
                                ch::encodeInvokeSuffix(tail), timeFor(bridge, engineMicros))
             : ch::writeMessage(bridge.fd, ch::Kind::InvokePart, first ? expectedMiB : 0, bytes);
    if (!sent) return LargeSend::Failed;
    if (last) return LargeSend::Sent;
    first = false;
  }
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
  ch::setLargeBuffers(fd);
  return fd;
}

// Connects to the host and proves this process with the token; the
// connection is watched between calls. False when the host cannot be reached.
bool connectBridge(Bridge& bridge) {
  bridge.fd = connectTo(bridge.path.c_str());
  if (bridge.fd < 0 || !ch::writeMessage(bridge.fd, ch::Kind::Hello, 0, bridge.token)) {
    bridge.drop();
    return false;
  }
  bridge.watch = g_unix_fd_add(bridge.fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                               onReadable, &bridge);
  return true;
}

// What an invoke function knows of the document it was made for.
struct CallingDocument {
  Bridge* bridge;
  std::uint32_t number;
  std::string url;
};

void freeCallingDocument(gpointer data) { delete static_cast<CallingDocument*>(data); }

// window.external.invoke: exactly one string argument, otherwise nothing.
// The text goes with the number and URL of the document whose invoke this
// is, as they were when the document was made.
void onInvoke(GPtrArray* args, gpointer data) {
  auto* caller = static_cast<CallingDocument*>(data);
  Bridge* bridge = caller->bridge;
  if (bridge->fd < 0 || !bridge->mainFrame || args->len != 1) return;
  auto* value = static_cast<JSCValue*>(g_ptr_array_index(args, 0));
  if (!jsc_value_is_string(value)) return;
  ch::InvokeTail tail{caller->url, caller->number};
  std::uint32_t flags = (bridge->depth == 0 ? ch::kTopLevel : 0) | (bridge->timed ? ch::kTimed : 0);
  LargeSend large = sendLarge(*bridge, jsc_value_get_context(value), value, flags, tail);
  bool sent = large == LargeSend::Sent;
  if (large == LargeSend::NotLarge) {
    std::uint64_t start = micros();
    gchar* text = jsc_value_to_string(value);
    std::uint64_t engineMicros = micros() - start;
    if (!text) return;
    sent = ch::writeMessage(bridge->fd, ch::Kind::Invoke, flags, text, ch::encodeInvokeSuffix(tail),
                            timeFor(*bridge, engineMicros));
    g_free(text);
  }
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

// The URL of the document that `context` runs. Read when the document's
// window object is made: the document is committed then, and none of its
// scripts has run that could change what `document.URL` answers.
std::string documentUrl(JSCContext* context) {
  JSCValue* value = jsc_context_evaluate(context, "document.URL", -1);
  bool ok = jsc_context_get_exception(context) == nullptr && value && jsc_value_is_string(value);
  jsc_context_clear_exception(context);
  std::string url;
  if (ok) {
    gchar* text = jsc_value_to_string(value);
    if (text) url = text;
    g_free(text);
  }
  if (value) g_object_unref(value);
  return url;
}

// Every document in the window keeps the origin it was made with: the
// `document.domain` setter is replaced, before any script of the document
// runs, by one that changes nothing, and the replacement cannot be undone.
// Otherwise a start page that set it would open itself, its `api` and its
// `window.external` to any frame of the same site that did the same. Each
// frame's scripts get a fresh copy of the setter with their own realm, so
// every realm is locked as it is made.
constexpr const char* kDomainLockScript =
    "(function(){var p=Document.prototype,d=Object.getOwnPropertyDescriptor(p,'domain');"
    "if(!d||!d.get)return;Object.defineProperty(p,'domain',{get:d.get,"
    "set:function(v){},enumerable:d.enumerable,configurable:false});})()";

void lockDocumentDomain(JSCContext* context) {
  JSCValue* result = jsc_context_evaluate(context, kDomainLockScript, -1);
  jsc_context_clear_exception(context);
  if (result) g_object_unref(result);
}

void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame,
                           gpointer data) {
  auto* bridge = static_cast<Bridge*>(data);
  {
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    if (context) {
      lockDocumentDomain(context);
      g_object_unref(context);
    }
  }
  if (!webkit_frame_is_main_frame(frame)) return;
  // A connection lost in an earlier document (the host refused what that
  // document sent, or a write failed) never costs the later ones the bridge.
  if (bridge->fd < 0 && !bridge->path.empty()) connectBridge(*bridge);
  if (bridge->mainFrame != frame) {
    g_object_ref(frame);
    if (bridge->mainFrame) g_object_unref(bridge->mainFrame);
    bridge->mainFrame = frame;
  }
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  if (bridge->documentContext) g_object_unref(bridge->documentContext);
  bridge->documentContext = JSC_CONTEXT(g_object_ref(context));
  std::uint32_t number = ++bridge->documentNumber;
  std::string url = documentUrl(context);
  takeTools(bridge->tools, context);
  JSCValue* global = jsc_context_get_global_object(context);
  JSCValue* external = jsc_value_new_object(context, nullptr, nullptr);
  JSCValue* invoke = jsc_value_new_function_variadic(context, "invoke", G_CALLBACK(onInvoke),
                                                     new CallingDocument{bridge, number, url},
                                                     freeCallingDocument, G_TYPE_NONE);
  jsc_value_object_set_property(external, "invoke", invoke);
  jsc_value_object_set_property(global, "external", external);
  g_object_unref(invoke);
  g_object_unref(external);
  g_object_unref(global);
  g_object_unref(context);
  if (bridge->fd >= 0 && !ch::writeMessage(bridge->fd, ch::Kind::Document, number, url))
    bridge->drop();
}

void freeBridge(gpointer data) { delete static_cast<Bridge*>(data); }

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* userData) {
  const gchar* path = nullptr;
  const gchar* token = nullptr;
  gboolean timed = FALSE;
  auto* data = const_cast<GVariant*>(userData);
  if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE("(ssb)"))) return;
  g_variant_get(data, "(&s&sb)", &path, &token, &timed);

  zq::platform::useQuickMemoryForTexts();
  auto* bridge = new Bridge;
  bridge->timed = timed;
  g_object_set_data_full(G_OBJECT(extension), "zq-bridge", bridge, freeBridge);
  bridge->path = path;
  bridge->token = token;
  connectBridge(*bridge);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(onWindowObjectCleared), bridge);
}
