/*
 * Runs a page's script in a Duktape heap and connects it to a headless window. Loading a document
 * destroys the old heap, creates a new one, installs the globals and then runs the script; later
 * evaluations share that heap until the next load. The C functions called by scripts receive only
 * the context, so they find their window through a pointer in the global stash, which has to be
 * stored before a script runs.
 */
#include "window/headless/duktape_page.h"

#include <duktape.h>

#include <string>

#include "core/utf.h"

namespace zq {
namespace {

constexpr const char* kWindowKey = DUK_HIDDEN_SYMBOL("zqWindow");

HeadlessWindow* windowOf(duk_context* ctx) {
  duk_push_global_stash(ctx);
  duk_get_prop_string(ctx, -1, kWindowKey);
  auto* w = static_cast<HeadlessWindow*>(duk_get_pointer(ctx, -1));
  duk_pop_2(ctx);
  return w;
}

// The engine's text (surrogate form) as real UTF-8.
std::string textAt(duk_context* ctx, duk_idx_t idx) {
  duk_size_t n = 0;
  // Converts the stack value in place. If its toString throws, the error's text is used instead,
  // which matters because runDocument calls this outside a protected call.
  const char* s = duk_safe_to_lstring(ctx, idx, &n);
  return utf::fromSurrogateForm(std::string_view(s, n));
}

duk_ret_t jsInvoke(duk_context* ctx) {
  if (duk_get_top(ctx) != 1 || !duk_is_string(ctx, 0)) return 0;
  duk_size_t n = 0;
  const char* s = duk_get_lstring(ctx, 0, &n);
  std::string text = utf::fromSurrogateForm(utf::beforeNul(std::string_view(s, n)));
  if (HeadlessWindow* w = windowOf(ctx)) w->invoke(text);
  return 0;
}

duk_ret_t jsConsoleLog(duk_context* ctx) {
  duk_idx_t n = duk_get_top(ctx);
  std::string line;
  for (duk_idx_t i = 0; i < n; ++i) {
    if (i > 0) line += ' ';
    line += textAt(ctx, i);
  }
  if (HeadlessWindow* w = windowOf(ctx)) w->print(line);
  return 0;
}

duk_ret_t jsAlert(duk_context* ctx) {
  std::string text = duk_get_top(ctx) > 0 ? textAt(ctx, 0) : std::string("undefined");
  if (HeadlessWindow* w = windowOf(ctx)) w->print("alert: " + text);
  return 0;
}

duk_ret_t jsClose(duk_context* ctx) {
  // Only sets a flag: the running script continues, and the window's loop ends later.
  if (HeadlessWindow* w = windowOf(ctx)) w->requestClose();
  return 0;
}

duk_ret_t jsReload(duk_context* ctx) {
  if (HeadlessWindow* w = windowOf(ctx)) w->requestReload();
  return 0;
}

void putFunction(duk_context* ctx, duk_idx_t obj, const char* name, duk_c_function fn,
                 duk_idx_t nargs) {
  duk_push_c_function(ctx, fn, nargs);
  duk_put_prop_string(ctx, obj, name);
}

}  // namespace

DuktapePage::~DuktapePage() { destroyHeap(); }

void DuktapePage::destroyHeap() {
  if (ctx_ != nullptr) {
    duk_destroy_heap(ctx_);
    ctx_ = nullptr;
  }
}

void DuktapePage::installGlobals() {
  duk_context* ctx = ctx_;
  duk_push_global_stash(ctx);
  duk_push_pointer(ctx, window_);
  duk_put_prop_string(ctx, -2, kWindowKey);
  duk_pop(ctx);

  duk_push_global_object(ctx);
  duk_idx_t global = duk_get_top_index(ctx);

  // window is the global object itself, as in a browser.
  duk_push_global_object(ctx);
  duk_put_prop_string(ctx, global, "window");

  duk_push_object(ctx);
  // DUK_VARARGS keeps the real argument count visible; a fixed count would pad or cut the
  // arguments and defeat jsInvoke's check for exactly one.
  putFunction(ctx, duk_get_top_index(ctx), "invoke", jsInvoke, DUK_VARARGS);
  duk_put_prop_string(ctx, global, "external");

  duk_push_object(ctx);
  putFunction(ctx, duk_get_top_index(ctx), "log", jsConsoleLog, DUK_VARARGS);
  duk_put_prop_string(ctx, global, "console");

  putFunction(ctx, global, "alert", jsAlert, DUK_VARARGS);
  putFunction(ctx, global, "close", jsClose, 0);

  duk_push_object(ctx);
  putFunction(ctx, duk_get_top_index(ctx), "reload", jsReload, 0);
  std::string href = utf::toSurrogateForm(window_->documentUrl());
  duk_push_lstring(ctx, href.data(), href.size());
  duk_put_prop_string(ctx, -2, "href");
  duk_put_prop_string(ctx, global, "location");

  duk_pop(ctx);
}

void DuktapePage::runDocument(HeadlessWindow& w) {
  window_ = &w;
  // The old heap must have no script still running in it. That is why a reload request only sets a
  // flag, which the window's loop acts on later.
  destroyHeap();
  ctx_ = duk_create_heap_default();
  if (ctx_ == nullptr) {
    w.print("error: the script engine could not start");
    return;
  }
  installGlobals();
  std::string source = utf::toSurrogateForm(script_);
  duk_push_lstring(ctx_, source.data(), source.size());
  duk_push_string(ctx_, "page.js");
  // Compiling replaces source and file name with a function or an error, and the call replaces the
  // function with its result or an error. Each path leaves one value for the pop below.
  if (duk_pcompile(ctx_, 0) != 0 || duk_pcall(ctx_, 0) != 0) {
    w.print("error: " + textAt(ctx_, -1));
  }
  duk_pop(ctx_);
}

bool DuktapePage::eval(std::string_view wrapped) {
  if (ctx_ == nullptr) return false;
  std::string source = utf::toSurrogateForm(wrapped);
  // Leaves one value, result or error; both are dropped and only success is reported.
  bool ok = duk_peval_lstring(ctx_, source.data(), source.size()) == 0;
  duk_pop(ctx_);
  return ok;
}

}  // namespace zq
