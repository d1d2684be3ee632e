#include "window/win32/modeless_count.h"

#include <gtest/gtest.h>

namespace zq::win32 {
namespace {

// The busy level that the engine's requests hold, as the window keeps it.
struct Window {
  ModelessCount count;
  int busy = 0;
  void disable() {
    count.disable();
    ++busy;
  }
  void enable() {
    if (count.enable()) --busy;
  }
  void backInTheOuterLoop() { busy -= count.releaseStale(); }
};

TEST(ModelessCount, ADialogThatNeverEnablesAgainHoldsTheWindowOnlyUntilTheOuterLoop) {
  Window w;
  w.disable();  // an alert
  w.disable();  // a confirm inside its loop
  w.enable();   // the confirm ends; the alert's end never comes
  EXPECT_EQ(w.busy, 1);
  w.backInTheOuterLoop();
  EXPECT_EQ(w.busy, 0);  // a held close is carried out now
  w.enable();            // the late end of the alert changes nothing
  EXPECT_EQ(w.busy, 0);
}

TEST(ModelessCount, BalancedDialogsAndStrayEnablingsLeaveNothingBehind) {
  Window w;
  w.enable();  // without a disabling before it
  EXPECT_EQ(w.busy, 0);
  w.disable();
  w.enable();
  w.backInTheOuterLoop();
  EXPECT_EQ(w.busy, 0);
  w.disable();
  EXPECT_EQ(w.busy, 1);  // inside the dialog's own loop the window stays busy
}

}  // namespace
}  // namespace zq::win32
