#pragma once

#include <string>
#include <vector>

#include "app/sysapi.h"
#include "bridge/binding.h"

namespace zq {

// The record as the bridge sees it: its method table and its JSON form.
class SysApiBindable : public Bindable {
 public:
  explicit SysApiBindable(SysAPI& api) : api_(api) {}
  std::vector<MethodDef> methods() override;
  void appendJson(TextBuffer& out) const override { api_.appendJson(out); }
  const void* identity() const override { return &api_; }

 private:
  SysAPI& api_;
};

}  // namespace zq
