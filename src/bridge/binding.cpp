#include "bridge/binding.h"

#include <utility>

#include "bridge/bind_script.h"
#include "bridge/sync_script.h"
#include "core/call_message.h"

namespace zq {
namespace {

bool convert(const CallParam& value, ParamType type, ArgValue& out) {
  using Kind = CallParam::Kind;
  switch (type) {
    case ParamType::Text:
      if (value.kind == Kind::Null) return true;
      if (value.kind != Kind::String) return false;
      out.text = value.text();
      return true;
    case ParamType::Flag:
      if (value.kind == Kind::Null) return true;
      if (value.kind != Kind::Boolean) return false;
      out.flag = value.boolean;
      return true;
  }
  return false;
}

}  // namespace

Binding::Binding(std::string objectName, std::shared_ptr<Bindable> record,
                 std::vector<MethodEntry> methods)
    : objectName_(std::move(objectName)),
      record_(std::move(record)),
      methods_(std::move(methods)) {}

bool Binding::handle(Window& w, std::string_view text) {
  CallMessage message;
  if (!readCallMessage(text, message)) return false;
  if (message.scope != objectName_) return false;

  const MethodEntry* method = nullptr;
  for (const MethodEntry& entry : methods_) {
    if (entry.name == message.method) {
      method = &entry;
      break;
    }
  }
  if (method == nullptr) return false;
  if (message.params.size() < method->params.size()) return false;

  std::vector<ArgValue> args(method->params.size());
  for (size_t i = 0; i < method->params.size(); ++i) {
    if (!convert(message.params[i], method->params[i], args[i])) return false;
  }

  method->call(args);
  sync(w);
  return true;
}

void Binding::sync(Window& w) {
  // The outermost sync reuses the bridge's one script buffer: the record can
  // be large, and fresh memory is slow to fill. A nested sync (render calling
  // the bridge) must not disturb the script that the outer one may still be
  // handing to the page, so it takes a buffer of its own.
  static TextBuffer shared;
  static int depth = 0;
  struct Level {
    Level() { ++depth; }
    ~Level() { --depth; }
  };
  TextBuffer nested;
  TextBuffer& script = depth > 0 ? nested : shared;
  Level level;
  const std::size_t json = beginSyncScript(script, objectName_);
  record_->appendJson(script);
  endSyncScript(script, objectName_, json);
  w.eval(script.view());
}

std::shared_ptr<Binding> bindRecord(Window& w, const std::string& objectName,
                                    std::shared_ptr<Bindable> record) {
  std::vector<MethodEntry> methods = buildMethodList(record->methods());
  auto binding = std::make_shared<Binding>(objectName, std::move(record), std::move(methods));
  std::string bindScript = buildBindScript(objectName, binding->methods());

  InvokeHandler successor = w.invokeHandler();
  w.setInvokeHandler([binding, successor](Window& win, std::string_view text) {
    if (binding->handle(win, text)) return;
    if (successor) successor(win, text);
  });

  w.eval(bindScript);
  binding->sync(w);
  return binding;
}

}  // namespace zq
