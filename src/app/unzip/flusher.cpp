#include "app/unzip/flusher.h"

#include <chrono>
#include <system_error>

namespace zq::unzip {
namespace {

// Flushes in flight at once: they wait for the disk, not for a core. Each
// flush of a file ends by emptying the device's cache, and the block layer
// merges the requests to empty it that arrive while one is under way: with
// 16 in flight an update of 20,000 files asked the disk for about 6,000
// such requests, with 4 for about 15,000. The same threads close the
// replaced files (release), whose freed blocks may each cost a device
// command.
constexpr std::size_t kThreads = 16;
// Files are flushed in batches of at least this many, unless a commit waits
// for one: a batch's files are complete by then, so the blocks they share
// (their records in the file system's tables) are written once for all of
// them rather than once for each.
constexpr std::size_t kBatch = 256;

}  // namespace

bool FlushPool::add(std::uint64_t number, PathBelow path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stop_) return false;
  if (threads_.size() < kThreads && threads_.size() <= pending_.size()) {
    try {
      threads_.emplace_back(&FlushPool::run, this);
    } catch (const std::system_error&) {
      if (threads_.empty()) return false;
    }
  }
  queue_.emplace_back(number, std::move(path));
  pending_[number] = true;
  if (queue_.size() >= kBatch) queued_.notify_all();
  return true;
}

Error FlushPool::waitFor(std::uint64_t number, const std::function<void()>& waiting) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto ready = [&] { return flushed_.count(number) != 0 || !pending_.count(number); };
  ++waiters_;
  queued_.notify_all();
  if (!waiting) done_.wait(lock, ready);
  while (waiting && !done_.wait_for(lock, std::chrono::milliseconds(50), ready)) {
    lock.unlock();
    waiting();
    lock.lock();
  }
  --waiters_;
  const auto it = flushed_.find(number);
  if (it == flushed_.end()) return Error::make("staged file not queued for its flush");
  Error e = std::move(it->second);
  flushed_.erase(it);
  return e;
}

void FlushPool::hold(const PathBelow& target, platform::ReadableFile& out) {
  static const std::size_t most = platform::replacedFilesToHold();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (held_ >= most) return;
    ++held_;
  }
  if (app_.openRead(target, out).ok()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  --held_;
}

void FlushPool::release(platform::ReadableFile file) {
  if (!file.isOpen()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // A held file that is never released (its entry failed) stays counted:
  // the count never falls below the files open.
  --held_;
  if (stop_ || threads_.empty()) return;  // closes here
  released_.push_back(std::move(file));
  queued_.notify_one();
}

void FlushPool::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    for (const auto& queued : queue_) pending_.erase(queued.first);
    queue_.clear();
  }
  queued_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
  released_.clear();
}

void FlushPool::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    queued_.wait(lock, [&] {
      return stop_ || !released_.empty() ||
             (!queue_.empty() && (draining_ || waiters_ > 0 || queue_.size() >= kBatch));
    });
    // The replaced files go first, and all of them before the threads end:
    // each close may wait for the device, which the commits should not.
    if (!released_.empty()) {
      platform::ReadableFile file = std::move(released_.back());
      released_.pop_back();
      lock.unlock();
      file = platform::ReadableFile();
      lock.lock();
      continue;
    }
    if (stop_) return;
    // Once begun, a batch goes on until the queue is empty.
    draining_ = true;
    auto [number, path] = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    Error e = app_.syncFileData(path);
    lock.lock();
    pending_.erase(number);
    flushed_[number] = std::move(e);
    if (queue_.empty()) draining_ = false;
    done_.notify_all();
  }
}

}  // namespace zq::unzip
