#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <vector>

#include "core/work_progress.h"

namespace zq {

// The window's side of long work on GTK. While a page call runs, its service
// gives the window turns (WorkProgress); in each the main loop handles what
// is waiting except the user's input: the window manager's ping is answered,
// the frame is drawn, and input is held back, then handed on in its order
// once the work has ended, when the page takes it only after its call has
// returned. After half a second of work the pointer shows that the window is
// busy. A request to close the window waits until the outermost page call
// has returned.
class BusyWindow final : public WorkProgress {
 public:
  // `toplevel` and `view` may go before this does.
  BusyWindow(GtkWidget* toplevel, GtkWidget* view);
  ~BusyWindow() override;
  BusyWindow(const BusyWindow&) = delete;
  BusyWindow& operator=(const BusyWindow&) = delete;

  // One page call, nested ones included: the window's hook for its services.
  class Call {
   public:
    explicit Call(BusyWindow& busy);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

   private:
    BusyWindow& busy_;
    WorkProgressInstall install_;
  };

  void begin() override;
  void report(std::uint64_t done, std::uint64_t total) override;
  void serveWindow() override;
  void end() override;

  static constexpr std::chrono::milliseconds kCursorAfter{500};

 private:
  static void filter(GdkEvent* event, gpointer self);
  static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer self);
  void hold(GdkEvent* event);
  void showCursor();
  void restoreCursor();
  void handBackInput();

  GtkWidget* toplevel_;
  GtkWidget* view_;
  gulong deleteHandler_ = 0;
  int calls_ = 0;
  int work_ = 0;
  bool closeHeld_ = false;
  std::chrono::steady_clock::time_point started_;
  bool cursorShown_ = false;
  GdkCursor* viewCursor_ = nullptr;  // the page's pointer, while the busy one shows
  std::vector<GdkEvent*> held_;
};

}  // namespace zq
