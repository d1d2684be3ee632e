#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/method_list.h"
#include "core/text_buffer.h"
#include "window/window.h"

namespace zq {

// What a binding needs of a record: its public methods and its JSON form.
class Bindable {
 public:
  virtual ~Bindable() = default;
  virtual std::vector<MethodDef> methods() = 0;
  virtual void appendJson(TextBuffer& out) const = 0;
  // What two bindings of the same record share: the record itself, where
  // each binding gets an adapter of its own.
  virtual const void* identity() const { return this; }
};

// One binding of a record to the page under an object name. It answers call
// messages and keeps the page's NAME.data in step with the record.
class Binding {
 public:
  Binding(std::string objectName, std::shared_ptr<Bindable> record,
          std::vector<MethodEntry> methods);

  // Call handling: runs the matching method and the sync step and answers
  // true, or answers false and changes nothing.
  bool handle(Window& w, std::string_view text);

  // Writes the record's current values into the sync script and evaluates it.
  void sync(Window& w);

  const std::vector<MethodEntry>& methods() const { return methods_; }
  const Bindable& record() const { return *record_; }
  // True for a binding of the same record under the same object name.
  bool sameAs(const std::string& objectName, const Bindable& record) const;

 private:
  std::string objectName_;
  std::shared_ptr<Bindable> record_;
  std::vector<MethodEntry> methods_;
};

// Binds `record` to the page under `objectName`: method list, bind script, a new invoke handler in
// front of the current one, the bind script evaluated, one sync step. A binding of the same record
// under the same name that stands in the window's chain already is replaced where it stands: every
// new document binds again, and the chain must not grow with each of them.
std::shared_ptr<Binding> bindRecord(Window& w, const std::string& objectName,
                                    std::shared_ptr<Bindable> record);

}  // namespace zq
