#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/error.h"
#include "platform/folder_below.h"

namespace zq::unzip {

// Puts the staged files that will replace others on the disk, each by its
// own flush (no other program's data is written out with them), many at
// once on a few threads of its own: the file system then merges their
// journal commits into few, and the commits of earlier entries go on
// meanwhile. The worker that closes such a file has started its write-back
// already (NewFile::startWriteBack) and hands it over here; the commit
// waits for it before the rename.
class FlushPool {
 public:
  // Opens each file through `app`, the held application folder.
  explicit FlushPool(platform::FolderBelow& app) : app_(app) {}
  ~FlushPool() { stop(); }
  FlushPool(const FlushPool&) = delete;
  FlushPool& operator=(const FlushPool&) = delete;

  // Queues the file at `path`, known by `number` (the order in which the
  // staged files were closed; never 0), from any thread. False when no
  // thread could be started: the caller then flushes the file itself.
  bool add(std::uint64_t number, PathBelow path);

  // Waits until the file `number` is on the disk and gives the failure of
  // its flush; a number never added is a failure. While it waits, `waiting`
  // runs now and then.
  Error waitFor(std::uint64_t number, const std::function<void()>& waiting = {});

  // Ends the threads; files still queued are not flushed.
  void stop();

 private:
  void run();

  platform::FolderBelow& app_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable done_;
  std::deque<std::pair<std::uint64_t, PathBelow>> queue_;
  std::unordered_map<std::uint64_t, Error> flushed_;  // until waited for
  std::unordered_map<std::uint64_t, bool> pending_;   // queued or being flushed
  std::size_t waiters_ = 0;                           // commits waiting for a flush
  bool draining_ = false;                             // a batch is being flushed
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace zq::unzip
