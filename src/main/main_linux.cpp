/*
 * Tunes the process first, then exits with the GTK-windowed host's result.
 */
#include "app/entry.h"
#include "window/gtk/gtk_window.h"
#include "window/gtk/start_up_tuning.h"

int main() {
  zq::tuneLinuxHostProcess();
  return zq::runHost(zq::gtkWindowFactory(), {});
}
