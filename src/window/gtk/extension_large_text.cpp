#include "window/gtk/extension_large_text.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>

namespace zq::gtkpage {
namespace {

namespace ch = gtkchannel;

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

void unrefValue(JSCValue*& value) {
  if (value) g_object_unref(value);
  value = nullptr;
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

// One part of a large invoke text: the UTF-8 bytes of the text from unit
// `offset` on that fit the part buffer, and the units they took.
bool encodePart(DocumentTools& tools, JSCContext* context, JSCValue* value, double offset,
                std::string_view& bytes, double& units, EngineObserver* observer) {
  JSCValue* at = jsc_value_new_number(context, offset);
  JSCValue* packed = nullptr;
  bool ok;
  {
    EngineWork work(observer);
    ok = call(context, tools.encode, {value, at, tools.partBuffer}, &packed);
  }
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

}  // namespace

void DocumentTools::clear() {
  unrefValue(eval);
  unrefValue(length);
  unrefValue(encode);
  unrefValue(makeBuffer);
  unrefValue(partBuffer);
  if (context) g_object_unref(context);
  context = nullptr;
  evalRefused = false;
}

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

// A large script runs through the document's `eval` from a string made
// straight from the received bytes: for tens of megabytes the engine's
// script entry point, which copies the text once more, took about half as
// long again (measured on the engine's first run of such a text). The
// script is a wrapped function expression, so running it as global eval
// code changes nothing. A document whose policy forbids string evaluation
// refuses a tiny probe first (before the script could have run), and then
// takes the other path.
bool evaluateLarge(DocumentTools& tools, JSCContext* context, const char* script,
                   std::size_t length, bool& ok, EngineObserver* observer) {
  if (tools.evalRefused || !toolsFor(tools, context)) return false;
  JSCValue* probe = jsc_value_new_string(context, "0");
  bool allowed = call(context, tools.eval, {probe});
  g_object_unref(probe);
  if (!allowed) {
    tools.evalRefused = true;
    return false;
  }
  EngineWork work(observer);
  GBytes* bytes = g_bytes_new_static(script, length);
  JSCValue* text = jsc_value_new_string_from_bytes(context, bytes);
  g_bytes_unref(bytes);
  if (!text) return false;
  ok = call(context, tools.eval, {text});
  g_object_unref(text);
  return true;
}

// The text goes as UTF-8, encoded by the document's own encoder (a lone
// surrogate becomes U+FFFD) part by part into the kept part buffer: no copy
// of the whole text is ever made on this side, and the host reads each part
// while the next one is being encoded.
LargeSend sendLarge(int fd, DocumentTools& tools, JSCContext* context, JSCValue* value,
                    std::uint32_t flags, const ch::InvokeTail& tail, EngineObserver* observer) {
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
  for (;;) {
    std::string_view bytes;
    double units = 0;
    if (!encodePart(tools, context, value, offset, bytes, units, observer) ||
        (units <= 0 && offset < total)) {
      // Parts already sent end without a text; before any, the caller's own
      // conversion takes over.
      if (first) return LargeSend::NotLarge;
      if (observer) observer->textSending();
      return ch::writeMessage(fd, ch::Kind::Invoke, flags | ch::kAbandoned, {}) ? LargeSend::Sent
                                                                                : LargeSend::Failed;
    }
    offset += units;
    bool last = offset >= total;
    if (last && observer) observer->textSending();
    bool sent =
        last ? ch::writeMessage(fd, ch::Kind::Invoke, flags, bytes, ch::encodeInvokeSuffix(tail))
             : ch::writeMessage(fd, ch::Kind::InvokePart, first ? expectedMiB : 0, bytes);
    if (!sent) return LargeSend::Failed;
    if (last) return LargeSend::Sent;
    first = false;
  }
}

}  // namespace zq::gtkpage
