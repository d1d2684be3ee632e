// The window on the real engine, with its frames and a server's redirects:
// a page of the start origin holds a frame of another origin, a frame of its
// own origin with another origin's frame inside it, and frames whose address
// of the start origin redirects to another origin. The two origins are two
// ports on the loopback address, served by a small server inside the test.
// Every document of the other origin calls window.external.invoke as soon as
// it runs; none of those calls may arrive, and no such document may remain.

#include <windows.h>
#include <winsock2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "under_wine.h"
#include "window/win32/win32_window.h"

namespace zq::win32 {
namespace {

// Answers each request on 127.0.0.1 with a fixed response for its path, one
// connection at a time, and keeps the paths asked for.
class LoopbackServer {
 public:
  using Responses = std::map<std::string, std::string>;  // path → the whole response

  LoopbackServer() {
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof at;
    if (listener_ == INVALID_SOCKET || bind(listener_, reinterpret_cast<sockaddr*>(&at), size) ||
        listen(listener_, 16) || getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size)) {
      return;
    }
    port_ = ntohs(at.sin_port);
  }
  ~LoopbackServer() {
    if (listener_ != INVALID_SOCKET) closesocket(listener_);  // ends accept
    if (thread_.joinable()) thread_.join();
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

  void serve(Responses responses) {
    responses_ = std::move(responses);
    thread_ = std::thread([this] { answer(); });
  }

  std::vector<std::string> asked() const {
    std::lock_guard<std::mutex> guard(lock_);
    return asked_;
  }

 private:
  void answer() {
    for (;;) {
      SOCKET client = accept(listener_, nullptr, nullptr);
      if (client == INVALID_SOCKET) return;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        int n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      // "GET /path HTTP/1.1"
      const size_t from = request.find(' ') + 1;
      const std::string path = request.substr(from, request.find(' ', from) - from);
      {
        std::lock_guard<std::mutex> guard(lock_);
        asked_.push_back(path);
      }
      auto found = responses_.find(path);
      const std::string response =
          found != responses_.end()
              ? found->second
              : "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      for (size_t sent = 0; sent < response.size();) {
        int n = send(client, response.data() + sent, static_cast<int>(response.size() - sent), 0);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      shutdown(client, SD_SEND);
      closesocket(client);
    }
  }

  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  Responses responses_;
  std::thread thread_;
  mutable std::mutex lock_;
  std::vector<std::string> asked_;
};

std::string page(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
         "Connection: close\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string redirect(const std::string& to) {
  return "HTTP/1.1 302 Found\r\nLocation: " + to +
         "\r\nCache-Control: no-store\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

std::string html(const std::string& body) {
  return "<!DOCTYPE html><html><head><meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">"
         "</head><body>" +
         body + "</body></html>";
}

// A document of the other origin: it tries the bridge at once.
std::string foreign(const std::string& name) {
  return page(html("<script>try { window.external.invoke('foreign " + name +
                   "'); } catch (e) {}</script>"));
}

class WinsockScope {
 public:
  WinsockScope() { ok_ = WSAStartup(MAKEWORD(2, 2), &data_) == 0; }
  ~WinsockScope() {
    if (ok_) WSACleanup();
  }
  WinsockScope(const WinsockScope&) = delete;
  WinsockScope& operator=(const WinsockScope&) = delete;
  bool ok() const { return ok_; }

 private:
  WSADATA data_{};
  bool ok_ = false;
};

TEST(RealEngine, FramesOfAnotherOriginNeverHoldADocumentOrReachTheBridge) {
  if (underWine()) {
    GTEST_SKIP() << "Wine's browser control runs Wine's own HTML engine, not Windows' (and "
                    "without its engine package, as here, it fetches the page but renders "
                    "none): the real engine's frames and redirects show only on Windows";
  }
  WinsockScope winsock;
  ASSERT_TRUE(winsock.ok());
  LoopbackServer start;
  LoopbackServer other;
  ASSERT_TRUE(start.port() && other.port());
  const std::string away = other.origin();

  // The top page reports, once everything has loaded and the host has had
  // time to empty what arrived from the other origin, what each frame holds:
  // its address when the top page may read it, "unreadable" when it holds a
  // document of another origin.
  const std::string top =
      html("<iframe id='direct' src='" + away +
           "/direct.html'></iframe>"
           "<iframe id='same' src='/same.html'></iframe>"
           "<iframe id='hop' src='/hop'></iframe>"
           "<script>"
           "window.external.invoke('top');"
           "function held(frame) {"
           "  try { return frame.contentWindow.document.URL; } catch (e) { return 'unreadable'; }"
           "}"
           "window.onload = function () { setTimeout(function () {"
           "  var inner = document.getElementById('same').contentWindow.document;"
           "  window.external.invoke('frames ' + [held(document.getElementById('direct')),"
           "    held(document.getElementById('hop')), held(inner.getElementById('nested')),"
           "    held(inner.getElementById('nestedHop'))].join(' '));"
           "}, 2000); };"
           "</script>");
  const std::string same = html("<iframe id='nested' src='" + away +
                                "/nested.html'></iframe>"
                                "<iframe id='nestedHop' src='/nested-hop'></iframe>"
                                "<script>window.external.invoke('same');</script>");
  start.serve({{"/index.html", page(top)},
               {"/same.html", page(same)},
               {"/hop", redirect(away + "/hop.html")},
               {"/nested-hop", redirect(away + "/nested-hop.html")}});
  other.serve({{"/direct.html", foreign("direct")},
               {"/nested.html", foreign("nested")},
               {"/hop.html", foreign("hop")},
               {"/nested-hop.html", foreign("nested-hop")}});

  std::vector<std::string> calls;
  WindowSettings settings;
  settings.url = start.origin() + "/index.html";
  settings.handler = [&calls](Window& w, std::string_view text) {
    calls.emplace_back(text);
    if (text.substr(0, 7) == "frames ") w.close();
  };
  std::string error;
  std::unique_ptr<Window> w = createWindow(settings, error);
  ASSERT_TRUE(w) << error;
  // A page that never reports ends the run too.
  HANDLE reported = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Window* window = w.get();
  std::thread deadline([&] {
    if (WaitForSingleObject(reported, 60000) == WAIT_TIMEOUT) {
      window->dispatch([](Window& inner) { inner.close(); });
    }
  });
  w->run();
  SetEvent(reported);
  deadline.join();
  CloseHandle(reported);
  w.reset();

  std::string frames;
  for (const std::string& call : calls) {
    EXPECT_NE(call.substr(0, 8), "foreign ") << "a document of the other origin reached the bridge";
    if (call.substr(0, 7) == "frames ") frames = call;
  }
  ASSERT_FALSE(frames.empty()) << "the page never reported its frames within 60 s";
  EXPECT_NE(std::find(calls.begin(), calls.end(), "top"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "same"), calls.end());
  // No frame holds the other origin's document: each is readable from the
  // top page and is not at the other origin (the address tells even where
  // the engine lets the top page read a document that differs by port alone).
  EXPECT_EQ(frames.find("unreadable"), std::string::npos) << frames;
  EXPECT_EQ(frames.find(away), std::string::npos) << frames;
  // The frames that asked for the other origin directly never reached it.
  for (const std::string& path : other.asked()) {
    EXPECT_TRUE(path != "/direct.html" && path != "/nested.html") << path << " was requested";
  }
}

}  // namespace
}  // namespace zq::win32
