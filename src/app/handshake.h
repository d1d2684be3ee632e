#pragma once

#include <string>

#include "app/sysapi.h"
#include "window/window.h"

namespace zq {

// The window's first invoke handler: "init" queues the init task, which binds
// `api` to the page under "api" and then calls the page's init(). Every other
// text is ignored.
InvokeHandler makeHandleRPC(SysAPI& api);

// The init task itself.
void initTask(Window& w, SysAPI& api);

}  // namespace zq
