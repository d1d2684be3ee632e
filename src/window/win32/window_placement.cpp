/*
 * Halves the spare space on each axis; a negative half, as for width 1000 in 0..800, clamps to the
 * edge.
 */
#include "window/win32/window_placement.h"

#include <algorithm>

namespace zq::win32 {

ScreenPoint placeInWorkArea(const ScreenRect& work, int width, int height) {
  int x = work.left + (work.right - work.left - width) / 2;
  int y = work.top + (work.bottom - work.top - height) / 2;
  return {std::max(x, work.left), std::max(y, work.top)};
}

}  // namespace zq::win32
