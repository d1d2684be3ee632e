// The desktop's "are you alive" check, as a window manager sends it: a
// _NET_WM_PING client message to the window every half second; the window
// answers by sending it back to the root window. One line per ping on the
// standard output:
//
//   ping NUMBER SENT_MS ANSWER_MS
//
// SENT_MS is the sending time in milliseconds since the epoch, ANSWER_MS the
// time the answer took, or -1 for none. Ends when the window is destroyed
// or after SECONDS; a ping then still unanswered is reported with -1. With
// CLOSE_AFTER_MS it also asks the window to close (WM_DELETE_WINDOW), as a
// window manager's close button does, that long after its start, and writes
//
//   close SENT_MS
//
//   zq_wm_ping WINDOW_ID SECONDS [CLOSE_AFTER_MS]

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

using Clock = std::chrono::system_clock;

long long nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
      .count();
}

bool windowGone = false;

int onError(Display*, XErrorEvent* e) {
  if (e->error_code == BadWindow) windowGone = true;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s WINDOW_ID SECONDS\n", argv[0]);
    return 64;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(onError);
  const Window window = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
  const long long endAt = nowMs() + std::atoll(argv[2]) * 1000;
  const Window root = DefaultRootWindow(display);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
  const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  long long closeAt = argc > 3 ? nowMs() + std::atoll(argv[3]) : -1;
  // Answers go to the root window with the substructure masks; the
  // redirection mask belongs to a window manager, so only notification.
  XSelectInput(display, root, SubstructureNotifyMask);
  XSelectInput(display, window, StructureNotifyMask);
  XSync(display, False);

  std::map<long, long long> open;  // number -> sent at
  long number = 0;
  long long nextPing = nowMs();
  while (!windowGone && nowMs() < endAt) {
    if (closeAt >= 0 && nowMs() >= closeAt) {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = protocols;
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(deleteWindow);
      event.xclient.data.l[1] = CurrentTime;
      XSendEvent(display, window, False, NoEventMask, &event);
      XSync(display, False);
      std::printf("close %lld\n", nowMs());
      std::fflush(stdout);
      closeAt = -1;
    }
    if (nowMs() >= nextPing) {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = protocols;
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(ping);
      event.xclient.data.l[1] = ++number;  // stands in the timestamp's place
      event.xclient.data.l[2] = static_cast<long>(window);
      open[number] = nowMs();
      XSendEvent(display, window, False, NoEventMask, &event);
      XSync(display, False);
      nextPing += 500;
    }
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == DestroyNotify && event.xdestroywindow.window == window) windowGone = true;
      if (event.type != ClientMessage || event.xclient.message_type != protocols ||
          static_cast<Atom>(event.xclient.data.l[0]) != ping) {
        continue;
      }
      const auto it = open.find(event.xclient.data.l[1]);
      if (it == open.end()) continue;
      std::printf("ping %ld %lld %lld\n", it->first, it->second, nowMs() - it->second);
      std::fflush(stdout);
      open.erase(it);
    }
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    const long long wait = nextPing - nowMs();
    poll(&fd, 1, static_cast<int>(wait < 0 ? 0 : wait > 50 ? 50 : wait));
  }
  for (const auto& [n, sent] : open) std::printf("ping %ld %lld -1\n", n, sent);
  XCloseDisplay(display);
  return 0;
}
