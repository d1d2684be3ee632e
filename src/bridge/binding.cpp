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

// A binding's place in the window's chain of invoke handlers. A new binding
// of the same record and name takes the place over, so the chain's length is
// the number of different bindings, not of handshakes. The handler copies as
// one shared pointer: delivering a text copies no chain.
struct ChainPlace {
  std::shared_ptr<Binding> binding;
  InvokeHandler successor;
};

class BindingHandler {
 public:
  explicit BindingHandler(std::shared_ptr<ChainPlace> place) : place_(std::move(place)) {}

  void operator()(Window& w, std::string_view text) const {
    // Held for the call: a handshake nested in it may replace the binding.
    std::shared_ptr<Binding> binding = place_->binding;
    if (binding->handle(w, text)) return;
    if (place_->successor) place_->successor(w, text);
  }

  ChainPlace& place() const { return *place_; }

 private:
  std::shared_ptr<ChainPlace> place_;
};

// The place of a binding like this one in the chain that starts at `first`,
// or nothing.
ChainPlace* placeOf(const InvokeHandler& first, const std::string& objectName,
                    const Bindable& record) {
  for (const InvokeHandler* h = &first; h && *h;) {
    const auto* link = h->target<BindingHandler>();
    if (!link) return nullptr;
    if (link->place().binding->sameAs(objectName, record)) return &link->place();
    h = &link->place().successor;
  }
  return nullptr;
}

}  // namespace

Binding::Binding(std::string objectName, std::shared_ptr<Bindable> record,
                 std::vector<MethodEntry> methods)
    : objectName_(std::move(objectName)),
      record_(std::move(record)),
      methods_(std::move(methods)) {}

bool Binding::sameAs(const std::string& objectName, const Bindable& record) const {
  return objectName_ == objectName && record_->identity() == record.identity();
}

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

  InvokeHandler current = w.invokeHandler();
  if (ChainPlace* place = placeOf(current, objectName, binding->record())) {
    place->binding = binding;
  } else {
    w.setInvokeHandler(
        BindingHandler(std::make_shared<ChainPlace>(ChainPlace{binding, std::move(current)})));
  }

  w.eval(bindScript);
  binding->sync(w);
  return binding;
}

}  // namespace zq
