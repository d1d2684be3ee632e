#include "app/unzip/flusher.h"

#include <chrono>
#include <system_error>

#include "platform/fs.h"

namespace zq::unzip {

bool BatchFlusher::waitFor(std::uint64_t number, const std::function<void()>& waiting) {
  if (number != 0 && number <= flushedUpTo_.load()) return true;
  std::unique_lock<std::mutex> lock(mutex_);
  if (failed_ || number == 0 || !platform::offersFileSystemSync()) return false;
  if (number > wanted_) wanted_ = number;
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread(&BatchFlusher::run, this);
    } catch (const std::system_error&) {
      failed_ = true;
      return false;
    }
  }
  cv_.notify_all();
  const auto done = [&] { return failed_ || flushedUpTo_.load() >= number; };
  if (!waiting) cv_.wait(lock, done);
  while (waiting && !cv_.wait_for(lock, std::chrono::milliseconds(50), done)) {
    lock.unlock();
    waiting();
    lock.lock();
  }
  return !failed_;
}

void BatchFlusher::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void BatchFlusher::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Once asked, it goes on while files are closed: an extraction that
    // replaces one file mostly replaces many.
    cv_.wait(lock, [&] {
      return stop_ || wanted_ > flushedUpTo_.load() || closed_.load() > flushedUpTo_.load();
    });
    if (stop_) return;
    lock.unlock();
    const std::uint64_t snapshot = closed_.load();
    const bool ok = !platform::syncFileSystem(folder_);
    lock.lock();
    if (!ok) {
      failed_ = true;
      cv_.notify_all();
      return;
    }
    flushedUpTo_ = snapshot;
    cv_.notify_all();
  }
}

}  // namespace zq::unzip
