#pragma once

#include <string>

#include "window/headless/headless_window.h"

struct duk_hthread;

namespace zq {

// A page whose document script runs in an embedded script engine. It offers
// window.external.invoke, console.log, alert, window.close and
// location.reload. Each document gets a fresh engine and global object.
class DuktapePage : public HeadlessPage {
 public:
  explicit DuktapePage(std::string script) : script_(std::move(script)) {}
  ~DuktapePage() override;
  DuktapePage(const DuktapePage&) = delete;
  DuktapePage& operator=(const DuktapePage&) = delete;

  void runDocument(HeadlessWindow& w) override;
  bool eval(std::string_view wrapped) override;

 private:
  void destroyHeap();
  void installGlobals();

  std::string script_;
  duk_hthread* ctx_ = nullptr;
  HeadlessWindow* window_ = nullptr;
};

}  // namespace zq
