/*
 * Answers the page's "init" text with a queued task; `api` is captured by reference and must
 * outlive the handler and that task.
 */
#include "app/handshake.h"

#include <memory>

#include "app/sysapi_binding.h"
#include "bridge/binding.h"

namespace zq {

void initTask(Window& w, SysAPI& api) {
  bindRecord(w, "api", std::make_shared<SysApiBindable>(api));
  w.eval("init()");
}

InvokeHandler makeHandleRPC(SysAPI& api) {
  return [&api](Window& w, std::string_view data) {
    if (data != "init") return;
    w.dispatch([&api](Window& win) { initTask(win, api); });
  };
}

}  // namespace zq
