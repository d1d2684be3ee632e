#pragma once

#include <cstdint>
#include <string>

#include "window/gtk/window_observer.h"
#include "window/window.h"

namespace zq {

struct GtkWindowOptions {
  // Told of the window's moments (none in the product); it outlives the
  // windows that the factory makes.
  GtkWindowObserver* observer = nullptr;
  // Invoke texts longer than this many bytes are refused (0: the channel's
  // own limit).
  std::uint64_t largestInvokeText = 0;
  // The folder of the extension that the engine loads into the page's
  // process (empty: the one built next to the executable).
  std::string extensionFolder;
};

// The window on GTK 3 and WebKitGTK; the page runs in the engine's own
// process, reached through the extension.
WindowFactory gtkWindowFactory(GtkWindowOptions options = {});

}  // namespace zq
