#include "app/functions/unzip_pipeline.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace zq::unzip {

StagingPipeline::StagingPipeline(const std::vector<zip::Entry>& entries, zip::ByteSource& source,
                                 StageFn stage, std::size_t workers, std::size_t window,
                                 std::uint64_t bytesAhead)
    : entries_(entries),
      source_(source),
      stage_(std::move(stage)),
      slots_(std::max<std::size_t>(window, 2)),
      maxBytesAhead_(bytesAhead) {
  workers = std::min(workers, entries.size());
  parallel_ = std::max<std::size_t>(workers, 1);
  try {
    for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back(&StagingPipeline::work, this);
  } catch (const std::system_error&) {
    // Fewer threads than asked for still extract; with none, next() stages.
  }
  if (threads_.empty()) own_ = std::make_unique<Worker>(source_);
}

StagingPipeline::~StagingPipeline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  roomCv_.notify_all();
  for (std::thread& t : threads_) t.join();
}

bool StagingPipeline::hasRoom(std::size_t spare) const {
  // Entry i goes into the slot of entry i - window, which is free once the
  // entry after that one has been asked for.
  const bool slot = claimed_ < slots_.size() || claimed_ + 2 + spare <= taken_ + slots_.size();
  // The entry asked for next, and one more for each further worker, are
  // always staged, whatever their size: large entries inflate side by side.
  return slot && (claimed_ < taken_ + parallel_ || claimed_ >= entries_.size() ||
                  bytesAhead_ + entries_[claimed_].size <= maxBytesAhead_);
}

StagedEntry& StagingPipeline::next() {
  std::unique_lock<std::mutex> lock(mutex_);
  const std::size_t index = taken_;
  // The entry before this one is put in place: its slot is free again.
  if (index > 0) slots_[(index - 1) % slots_.size()].ready = false;
  Slot& slot = slots_[index % slots_.size()];
  if (threads_.empty()) {
    lock.unlock();
    slot.entry = stage_(index, entries_[index], *own_);
    lock.lock();
  } else {
    while (!slot.ready) {
      serviceWaiting_ = true;
      readyCv_.wait(lock);
    }
    serviceWaiting_ = false;
  }
  ++taken_;
  bytesAhead_ -= entries_[index].size;
  // Waiting workers are woken once there is room for a batch of entries,
  // not for each one.
  if (workersWaiting_ > 0 && hasRoom(slots_.size() / 4)) roomCv_.notify_all();
  return slot.entry;
}

void StagingPipeline::work() {
  Worker worker(source_);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (claimed_ < entries_.size() && !hasRoom(0)) {
      while (!stop_ && !hasRoom(slots_.size() / 4)) {
        ++workersWaiting_;
        roomCv_.wait(lock);
        --workersWaiting_;
      }
    }
    if (stop_ || claimed_ >= entries_.size()) return;
    const std::size_t index = claimed_++;
    bytesAhead_ += entries_[index].size;
    lock.unlock();
    StagedEntry staged = stage_(index, entries_[index], worker);
    lock.lock();
    Slot& slot = slots_[index % slots_.size()];
    slot.entry = std::move(staged);
    slot.ready = true;
    if (serviceWaiting_ && index == taken_) readyCv_.notify_one();
  }
}

}  // namespace zq::unzip
