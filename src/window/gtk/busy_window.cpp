#include "window/gtk/busy_window.h"

namespace zq {
namespace {

// A turn handles at most this many sources, so that a flood of events
// cannot keep the work waiting.
constexpr int kMostDispatches = 64;
// Motion is coalesced, but the rest of the held input is bounded too.
constexpr std::size_t kMostHeld = 4096;

bool isInput(GdkEventType type) {
  switch (type) {
    case GDK_MOTION_NOTIFY:
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
    case GDK_ENTER_NOTIFY:
    case GDK_LEAVE_NOTIFY:
    case GDK_SCROLL:
    case GDK_PROXIMITY_IN:
    case GDK_PROXIMITY_OUT:
    case GDK_DRAG_ENTER:
    case GDK_DRAG_LEAVE:
    case GDK_DRAG_MOTION:
    case GDK_DRAG_STATUS:
    case GDK_DROP_START:
    case GDK_DROP_FINISHED:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_UPDATE:
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
    case GDK_TOUCHPAD_SWIPE:
    case GDK_TOUCHPAD_PINCH:
    case GDK_PAD_BUTTON_PRESS:
    case GDK_PAD_BUTTON_RELEASE:
    case GDK_PAD_RING:
    case GDK_PAD_STRIP:
    case GDK_PAD_GROUP_MODE:
      return true;
    default:
      return false;
  }
}

// The toolkit's own handling of every event, as it was before the turn.
void restoreToolkitHandler() {
  gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr,
                        nullptr);
}

}  // namespace

BusyWindow::BusyWindow(GtkWidget* toplevel, GtkWidget* view) : toplevel_(toplevel), view_(view) {
  g_object_add_weak_pointer(G_OBJECT(toplevel_), reinterpret_cast<gpointer*>(&toplevel_));
  g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  deleteHandler_ = g_signal_connect(toplevel_, "delete-event", G_CALLBACK(onDelete), this);
}

BusyWindow::~BusyWindow() {
  restoreCursor();
  for (GdkEvent* event : held_) gdk_event_free(event);
  if (toplevel_) {
    g_signal_handler_disconnect(toplevel_, deleteHandler_);
    g_object_remove_weak_pointer(G_OBJECT(toplevel_), reinterpret_cast<gpointer*>(&toplevel_));
  }
  if (view_) g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
}

BusyWindow::Call::Call(BusyWindow& busy) : busy_(busy), install_(&busy) { ++busy_.calls_; }

BusyWindow::Call::~Call() {
  if (--busy_.calls_ > 0 || !busy_.closeHeld_) return;
  busy_.closeHeld_ = false;
  // Asked for again, from the main loop: the page's call is still on its way
  // back when this runs.
  if (busy_.toplevel_) gtk_window_close(GTK_WINDOW(busy_.toplevel_));
}

gboolean BusyWindow::onDelete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* busy = static_cast<BusyWindow*>(self);
  if (busy->calls_ == 0) return FALSE;  // the toolkit closes the window
  busy->closeHeld_ = true;
  return TRUE;
}

void BusyWindow::begin() {
  if (work_++ == 0) started_ = std::chrono::steady_clock::now();
}

void BusyWindow::report(std::uint64_t, std::uint64_t) {
  if (work_ == 0 || !toplevel_) return;
  if (!cursorShown_ && std::chrono::steady_clock::now() - started_ >= kCursorAfter) showCursor();
}

void BusyWindow::serveWindow() {
  if (work_ == 0 || !toplevel_) return;
  // The page channel's own source may run here too; it only reads what
  // arrives into its inbox while a call is open, and queued tasks wait for
  // the call's end, so no other page call starts.
  gdk_event_handler_set(&BusyWindow::filter, this, nullptr);
  for (int i = 0; i < kMostDispatches && g_main_context_pending(nullptr); ++i) {
    g_main_context_iteration(nullptr, FALSE);
  }
  restoreToolkitHandler();
}

void BusyWindow::end() {
  if (work_ == 0 || --work_ > 0) return;
  restoreCursor();
  handBackInput();
}

void BusyWindow::filter(GdkEvent* event, gpointer self) {
  if (isInput(event->type)) {
    static_cast<BusyWindow*>(self)->hold(event);
  } else {
    gtk_main_do_event(event);
  }
}

void BusyWindow::hold(GdkEvent* event) {
  if (event->type == GDK_MOTION_NOTIFY && !held_.empty() &&
      held_.back()->type == GDK_MOTION_NOTIFY) {
    gdk_event_free(held_.back());
    held_.back() = gdk_event_copy(event);
    return;
  }
  if (held_.size() < kMostHeld) held_.push_back(gdk_event_copy(event));
}

// Put back in the order they came; the view hands them to the page, which
// takes them once its call has returned.
void BusyWindow::handBackInput() {
  std::vector<GdkEvent*> events;
  events.swap(held_);
  for (GdkEvent* event : events) {
    gdk_event_put(event);
    gdk_event_free(event);
  }
}

void BusyWindow::showCursor() {
  if (!toplevel_ || !view_) return;
  GdkWindow* top = gtk_widget_get_window(toplevel_);
  GdkWindow* view = gtk_widget_get_window(view_);
  if (!top || !view) return;
  GdkCursor* busy = gdk_cursor_new_from_name(gdk_window_get_display(top), "wait");
  if (!busy) return;
  // The view keeps the pointer that the page asked for; it comes back after.
  viewCursor_ = gdk_window_get_cursor(view);
  if (viewCursor_) g_object_ref(viewCursor_);
  gdk_window_set_cursor(top, busy);
  gdk_window_set_cursor(view, busy);
  g_object_unref(busy);
  gdk_display_flush(gdk_window_get_display(top));
  cursorShown_ = true;
}

void BusyWindow::restoreCursor() {
  if (!cursorShown_) return;
  cursorShown_ = false;
  GdkWindow* top = toplevel_ ? gtk_widget_get_window(toplevel_) : nullptr;
  GdkWindow* view = view_ ? gtk_widget_get_window(view_) : nullptr;
  if (view) gdk_window_set_cursor(view, viewCursor_);
  if (top && top != view) gdk_window_set_cursor(top, nullptr);
  if (viewCursor_) g_object_unref(viewCursor_);
  viewCursor_ = nullptr;
  if (top) gdk_display_flush(gdk_window_get_display(top));
}

}  // namespace zq
