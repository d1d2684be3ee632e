#include "window/gtk/start_up_tuning.h"

#include <glib.h>
#include <malloc.h>

#include "platform/memory.h"

namespace zq {
namespace {

// True when the machine has a GPU that GL can render on (a DRM render node).
bool hasRenderNode() {
  GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
  if (!dir) return false;
  bool found = false;
  while (!found) {
    const gchar* name = g_dir_read_name(dir);
    if (!name) break;
    found = g_str_has_prefix(name, "renderD");
  }
  g_dir_close(dir);
  return found;
}

// Without a GPU, GL runs on the software rasteriser. GTK's own GL set-up
// and the engine's GPU buffer sharing then cost each start about a tenth of
// a second between them and gain the one web view nothing: GTK draws
// without GL and the engine hands its frames over in shared memory. The
// page's own rendering (compositing, WebGL) is left as it is, so the engine
// still loads the rasteriser. A setting that the user made stays.
void drawWithoutGlWhenThereIsNoGpu() {
  if (hasRenderNode()) return;
  g_setenv("GDK_GL", "disable", FALSE);
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
}

// Large blocks come from the heap, and freed memory is kept there (up to a
// bound) for the next large text, because the first write to fresh memory
// costs many times more than reusing memory already touched.
void keepFreedMemoryForLargeTexts() {
  constexpr int kKept = 256 << 20;
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, kKept);
}

}  // namespace

void tuneLinuxHostProcess() {
  platform::useQuickMemoryForTexts();
  keepFreedMemoryForLargeTexts();
  drawWithoutGlWhenThereIsNoGpu();
}

}  // namespace zq
