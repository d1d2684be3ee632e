#include "app/entry.h"
#include "window/gtk/gtk_window.h"

int main() { return zq::runHost(zq::gtkWindowFactory(), {}); }
