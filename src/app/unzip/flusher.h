#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace zq::unzip {

// Puts the staged files on the disk in batches, one flush of their file
// system each, on a thread of its own: the commits of one batch go on while
// the next is written. Idle until the first file that replaces another;
// from then on it flushes whatever was closed since its last flush.
class BatchFlusher {
 public:
  // `closed` counts the staged files closed so far, each numbered by it;
  // `folder` lies on their file system.
  BatchFlusher(const std::atomic<std::uint64_t>& closed, std::string folder)
      : closed_(closed), folder_(std::move(folder)) {}
  ~BatchFlusher() { stop(); }
  BatchFlusher(const BatchFlusher&) = delete;
  BatchFlusher& operator=(const BatchFlusher&) = delete;

  // Waits until the file numbered `number` is on the disk. False where the
  // system flushes no whole file system, or a flush failed: the caller then
  // flushes the file itself. While it waits, `waiting` runs now and then.
  bool waitFor(std::uint64_t number, const std::function<void()>& waiting = {});

  void stop();

 private:
  void run();

  const std::atomic<std::uint64_t>& closed_;
  const std::string folder_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::atomic<std::uint64_t> flushedUpTo_{0};
  std::uint64_t wanted_ = 0;
  bool failed_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace zq::unzip
