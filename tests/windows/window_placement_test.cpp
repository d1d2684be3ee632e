// Where the window goes on the screen, as a table.

#include "window/win32/window_placement.h"

#include <gtest/gtest.h>

namespace zq::win32 {
namespace {

TEST(WindowPlacement, CentresInTheWorkAreaAndKeepsTheTopLeftCornerInside) {
  struct Case {
    const char* what;
    ScreenRect work;
    int width, height;
    int x, y;
  };
  // 816x639 is the outer size of an 800x600 client area with a caption at
  // 100 %; a host that is not DPI-aware sees the screen scaled down.
  const Case cases[] = {
      {"1920x1080, taskbar below", {0, 0, 1920, 1040}, 816, 639, 552, 200},
      {"taskbar on top", {0, 40, 1920, 1080}, 816, 639, 552, 240},
      {"taskbar on the left", {62, 0, 1920, 1080}, 816, 639, 583, 220},
      {"second monitor left of the primary", {-1280, 0, 0, 984}, 816, 639, -1048, 172},
      {"1366x768 at 125 %: 1093x614 less the taskbar", {0, 0, 1093, 582}, 816, 639, 138, 0},
      {"1920x1080 at 175 %: 1097x617 less the taskbar", {0, 0, 1097, 594}, 816, 639, 140, 0},
      {"smaller than the window both ways", {0, 0, 640, 480}, 816, 639, 0, 0},
      {"smaller, taskbar on top and left", {50, 30, 690, 510}, 816, 639, 50, 30},
      {"exactly the window's size", {0, 0, 816, 639}, 816, 639, 0, 0},
  };
  for (const Case& c : cases) {
    ScreenPoint p = placeInWorkArea(c.work, c.width, c.height);
    EXPECT_EQ(p.x, c.x) << c.what;
    EXPECT_EQ(p.y, c.y) << c.what;
  }
}

}  // namespace
}  // namespace zq::win32
