#include "platform/posix/prefault.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace zq::platform {
namespace {

// One huge page a step, so that a stop waits for little.
constexpr std::size_t kStep = std::size_t{2} << 20;

bool overlaps(const char* a, std::size_t n, const char* b, std::size_t m) {
  const auto x = reinterpret_cast<std::uintptr_t>(a);
  const auto y = reinterpret_cast<std::uintptr_t>(b);
  return n != 0 && m != 0 && x < y + m && y < x + n;
}

class Helper {
 public:
  void start(char* begin, std::size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (unsupported_) return;
    if (!thread_) {
      try {
        std::thread(&Helper::run, this).detach();
      } catch (...) {
        unsupported_ = true;
        return;
      }
      thread_ = true;
    }
    begin_ = begin;
    left_ = length;
    wake_.notify_all();
  }

  void stop(char* begin, std::size_t length) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (overlaps(begin_, left_, begin, length)) left_ = 0;
    wake_.wait(lock, [&] { return !overlaps(stepBegin_, stepLength_, begin, length); });
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return left_ != 0; });
      const std::size_t step = std::min(kStep, left_);
      left_ -= step;
      char* const at = begin_ + left_;
      stepBegin_ = at;
      stepLength_ = step;
      lock.unlock();
      const int error = ::madvise(at, step, MADV_POPULATE_WRITE) == 0 ? 0 : errno;
      lock.lock();
      stepBegin_ = nullptr;
      stepLength_ = 0;
      // A kernel without the request: nothing more is asked of it.
      if (error == EINVAL) {
        unsupported_ = true;
        left_ = 0;
      }
      wake_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  bool thread_ = false;
  bool unsupported_ = false;
  char* begin_ = nullptr;  // the range still to fill is [begin_, begin_ + left_)
  std::size_t left_ = 0;
  char* stepBegin_ = nullptr;  // what the helper is filling right now
  std::size_t stepLength_ = 0;
};

// Never destroyed: its thread lives as long as the process.
Helper& helper() {
  static Helper* const instance = new Helper;
  return *instance;
}

}  // namespace

void prefaultFromEnd(char* begin, std::size_t length) { helper().start(begin, length); }

void stopPrefault(char* begin, std::size_t length) { helper().stop(begin, length); }

}  // namespace zq::platform
