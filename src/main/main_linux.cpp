#include "app/entry.h"
#include "window/gtk/gtk_window.h"

int main() {
  zq::keepMemoryForLargeTexts();
  return zq::runHost(zq::gtkWindowFactory(), {});
}
