#include "window/gtk/extension_documents.h"

#include <cstdint>
#include <string>

#include "platform/memory.h"
#include "window/document_policy.h"
#include "window/gtk/extension_channel.h"
#include "window/gtk/extension_top_level.h"

namespace zq::gtkpage {
namespace {

namespace ch = gtkchannel;

// The text that `script` evaluates to in `context`; empty for anything else.
std::string textOf(JSCContext* context, const char* script) {
  JSCValue* value = jsc_context_evaluate(context, script, -1);
  bool ok = jsc_context_get_exception(context) == nullptr && value && jsc_value_is_string(value);
  jsc_context_clear_exception(context);
  std::string text;
  if (ok) {
    gchar* chars = jsc_value_to_string(value);
    if (chars) text = chars;
    g_free(chars);
  }
  if (value) g_object_unref(value);
  return text;
}

// The URL of the document that `context` runs. Read when the document's
// window object is made: the document is committed then, and none of its
// scripts has run that could change what `document.URL` answers.
std::string documentUrl(JSCContext* context) { return textOf(context, "document.URL"); }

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

// A document of another origin than the start page's shows no script
// dialog: its dialogs would stand over the host's window in the start
// page's name. Its alert, confirm and prompt are replaced, before any of its
// scripts runs, by ones that show nothing (confirm and prompt answer as if
// cancelled), and its beforeunload handlers are not registered; none of
// these can be undone. A document inherits the origin of the one that made
// it (an empty frame), so its origin counts besides its address.
constexpr const char* kDialogLockScript =
    "(function(){var w=self;function lock(o,n,v){try{Object.defineProperty(o,n,{value:v,"
    "writable:false,configurable:false});}catch(e){}}"
    "lock(w,'alert',function(){});lock(w,'confirm',function(){return false;});"
    "lock(w,'prompt',function(){return null;});"
    "try{Object.defineProperty(w,'onbeforeunload',{get:function(){return null;},"
    "set:function(v){},configurable:false});}catch(e){}"
    "var add=EventTarget.prototype.addEventListener;"
    "lock(EventTarget.prototype,'addEventListener',function(t){"
    "if(String(t).toLowerCase()==='beforeunload')return;return add.apply(this,arguments);});"
    "})()";

void lockDialogsUnlessStart(const Bridge& bridge, JSCContext* context) {
  const DocumentPolicy documents(bridge.startUrl, {}, DocumentPolicy::Frames::anyOrigin);
  if (documents.isStartDocument(documentUrl(context)) ||
      documents.isStartDocument(textOf(context, "self.origin"))) {
    return;
  }
  JSCValue* result = jsc_context_evaluate(context, kDialogLockScript, -1);
  jsc_context_clear_exception(context);
  if (result) g_object_unref(result);
}

void freeCallingDocument(gpointer data) { delete static_cast<CallingDocument*>(data); }

void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame,
                           gpointer data) {
  auto* bridge = static_cast<Bridge*>(data);
  {
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    if (context) {
      lockDocumentDomain(context);
      lockDialogsUnlessStart(*bridge, context);
      g_object_unref(context);
    }
  }
  if (!webkit_frame_is_main_frame(frame)) return;
  // A connection lost in an earlier document (the host refused what that
  // document sent, or a write failed) never costs the later ones the bridge.
  if (!bridge->fd && !bridge->path.empty()) connectBridge(*bridge);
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
  if (bridge->fd && !ch::writeMessage(bridge->fd.get(), ch::Kind::Document, number, url))
    bridge->drop();
}

void freeBridge(gpointer data) { delete static_cast<Bridge*>(data); }

}  // namespace

void startPageBridge(WebKitWebExtension* extension, const GVariant* userData,
                     EngineObserver* observer) {
  const gchar* path = nullptr;
  const gchar* token = nullptr;
  const gchar* startUrl = nullptr;
  const gchar* extraOrigins = nullptr;
  auto* data = const_cast<GVariant*>(userData);
  if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE("(ssss)"))) return;
  g_variant_get(data, "(&s&s&s&s)", &path, &token, &startUrl, &extraOrigins);
  guardTopLevel(extension, startUrl, NavigationRule::splitOrigins(extraOrigins));

  platform::useQuickMemoryForTexts();
  auto* bridge = new Bridge;
  bridge->observer = observer;
  g_object_set_data_full(G_OBJECT(extension), "zq-bridge", bridge, freeBridge);
  bridge->path = path;
  bridge->token = token;
  bridge->startUrl = startUrl;
  connectBridge(*bridge);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(onWindowObjectCleared), bridge);
}

}  // namespace zq::gtkpage
