#pragma once

namespace zq::win32 {

// A rectangle in screen coordinates, right and bottom exclusive.
struct ScreenRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

struct ScreenPoint {
  int x = 0;
  int y = 0;
};

// Where a window of the outer size `width` by `height` goes: centred in the
// work area `work` (the monitor without the taskbar), but never with its
// top-left corner left of or above it, so that the title bar stays reachable
// when the window is larger than the work area (a small screen at a high
// scaling).
ScreenPoint placeInWorkArea(const ScreenRect& work, int width, int height);

}  // namespace zq::win32
