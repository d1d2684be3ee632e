#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "window/gtk/host_channel.h"

namespace zq {

class GtkWindowObserver;

// What the page calls need of their window.
class PageCallsOwner {
 public:
  // Hands a text of the page, sent by the document made from `callerUrl`, to
  // the window, which lets only the start URL's documents reach the bridge.
  virtual void deliver(std::string_view text, std::string_view callerUrl) = 0;
  virtual bool hasQueuedTasks() const = 0;
  virtual void runQueuedTasks() = 0;
  // False once the window is gone.
  virtual bool isOpen() const = 0;
  // Whether the document made from `documentUrl` may receive the host's
  // scripts (the window's document policy).
  virtual bool receivesScripts(std::string_view documentUrl) const = 0;

 protected:
  ~PageCallsOwner() = default;
};

// The nesting scheduler between the host and the page's processes. The page
// blocks in each invoke call until the host answers; meanwhile the host's
// scripts run in the page, and may call again. The host in turn waits for
// each of its scripts, keeping its main loop running and serving the nested
// calls that arrive meanwhile. Queued tasks and calls that crossed a host
// script wait until the host is inside no call.
class PageCalls {
 public:
  // Opens the channel for the page's processes; nothing and `error` on
  // failure. The observer, when given, is told when each outer call begins
  // and ends and when it waits for the page. Invoke texts longer than
  // `largestText` bytes are refused.
  static std::unique_ptr<PageCalls> open(PageCallsOwner& owner, GtkWindowObserver* observer,
                                         std::string& error,
                                         std::uint64_t largestText = gtkchannel::kMaxPayload);
  ~PageCalls();
  PageCalls(const PageCalls&) = delete;
  PageCalls& operator=(const PageCalls&) = delete;

  const gtkchannel::HostChannel& channel() const { return *channel_; }

  // Runs `script` (valid UTF-8 without NUL, not yet wrapped) in the document
  // that it is meant for, and waits for it.
  bool eval(std::string_view script);

  // Gives held-back work its turn from the main loop once the host is idle.
  void schedulePump();

  // Stops: nothing is scheduled or answered any more.
  void close();

 private:
  // A document of the page, as the bridge addresses it: the page process's
  // connection and the number that the process gave the document.
  struct Document {
    std::shared_ptr<gtkchannel::Connection> connection;
    std::uint32_t number = 0;
  };

  PageCalls(PageCallsOwner& owner, GtkWindowObserver* observer);
  bool busy() const { return waitDepth_ > 0 || !callers_.empty(); }
  Document target() const;
  bool waitForEval(const std::shared_ptr<gtkchannel::Connection>& connection, bool topLevel);
  void handleInvoke(const std::shared_ptr<gtkchannel::Connection>& connection,
                    gtkchannel::Message message);
  void dispatchInvokes(const std::shared_ptr<gtkchannel::Connection>& connection);
  void afterCall();
  void pump();

  PageCallsOwner& owner_;
  GtkWindowObserver* observer_;
  std::unique_ptr<gtkchannel::HostChannel> channel_;
  std::shared_ptr<gtkchannel::Connection> current_;  // the process showing the current document
  std::vector<Document> callers_;                    // of the open page calls, innermost last
  int waitDepth_ = 0;
  bool closing_ = false;

  std::mutex pumpLock_;  // schedulePump() may come from another thread
  unsigned pumpSource_ = 0;
};

}  // namespace zq
