// Finds the program's window by its title, checks its shape and asks it to
// close, as the user would with the close button. Exit status 0 when the
// window appeared with the expected shape and took the close request.
// Usage: window_probe [seconds to wait, default 60]

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

int failures = 0;

void check(bool ok, const char* what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
  if (!ok) ++failures;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  HWND hwnd = nullptr;
  for (int i = 0; i < seconds * 10 && !hwnd; ++i) {
    hwnd = FindWindowW(nullptr, L"Zendrik Quarv");
    if (!hwnd) Sleep(100);
  }
  if (!hwnd) {
    std::printf("FAILED: no window titled \"Zendrik Quarv\" within %d s\n", seconds);
    return 1;
  }

  RECT client{};
  GetClientRect(hwnd, &client);
  std::printf("client area: %ldx%ld\n", client.right - client.left, client.bottom - client.top);
  check(client.right - client.left == 800 && client.bottom - client.top == 600,
        "client area 800x600");

  LONG style = GetWindowLongW(hwnd, GWL_STYLE);
  check((style & WS_CAPTION) == WS_CAPTION && (style & WS_SYSMENU) && (style & WS_MINIMIZEBOX),
        "title bar with window menu, minimise and close");
  check(!(style & WS_THICKFRAME) && !(style & WS_MAXIMIZEBOX), "no sizing border, no maximise");
  check(IsWindowVisible(hwnd), "visible");

  RECT outer{};
  GetWindowRect(hwnd, &outer);
  long x = (GetSystemMetrics(SM_CXSCREEN) - (outer.right - outer.left)) / 2;
  long y = (GetSystemMetrics(SM_CYSCREEN) - (outer.bottom - outer.top)) / 2;
  std::printf("outer: %ld,%ld %ldx%ld (centred: %ld,%ld)\n", outer.left, outer.top,
              outer.right - outer.left, outer.bottom - outer.top, x, y);
  check(labs(outer.left - x) <= 1 && labs(outer.top - y) <= 1, "centred on the primary screen");

  HWND control = GetWindow(hwnd, GW_CHILD);
  RECT covered{};
  if (control) {
    GetWindowRect(control, &covered);
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&covered), 2);
  }
  check(control && covered.left == 0 && covered.top == 0 && covered.right == 800 &&
            covered.bottom == 600,
        "the browser control covers the client area");

  check(PostMessageW(hwnd, WM_CLOSE, 0, 0) != 0, "close request posted");
  return failures == 0 ? 0 : 1;
}
