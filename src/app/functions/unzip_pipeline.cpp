#include "app/functions/unzip_pipeline.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace zq::unzip {

StagingPipeline::StagingPipeline(const std::vector<zip::Entry>& entries, zip::ByteSource& source,
                                 StageFn stage, std::size_t workers, std::size_t window)
    : entries_(entries),
      source_(source),
      stage_(std::move(stage)),
      slots_(std::max<std::size_t>(window, 2)) {
  workers = std::min(workers, entries.size());
  try {
    for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back(&StagingPipeline::work, this);
  } catch (const std::system_error&) {
    // Fewer threads than asked for still extract; with none, next() stages.
  }
  if (threads_.empty()) ownReader_ = std::make_unique<zip::EntryReader>(source_);
}

StagingPipeline::~StagingPipeline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  roomCv_.notify_all();
  for (std::thread& t : threads_) t.join();
}

StagedEntry& StagingPipeline::next() {
  std::unique_lock<std::mutex> lock(mutex_);
  const std::size_t index = taken_;
  // The entry before this one is put in place: its slot is free again.
  if (index > 0) slots_[(index - 1) % slots_.size()].ready = false;
  Slot& slot = slots_[index % slots_.size()];
  if (threads_.empty()) {
    lock.unlock();
    slot.entry = stage_(index, entries_[index], *ownReader_);
    lock.lock();
  } else {
    if (workersWaiting_ > 0) roomCv_.notify_all();
    while (!slot.ready) {
      serviceWaiting_ = true;
      readyCv_.wait(lock);
    }
    serviceWaiting_ = false;
  }
  ++taken_;
  return slot.entry;
}

void StagingPipeline::work() {
  zip::EntryReader reader(source_);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Entry i may be staged once entry i - window has been handed over and
    // put in place (next() was called again after it).
    while (!stop_ && claimed_ < entries_.size() && claimed_ + 1 >= taken_ + slots_.size() &&
           claimed_ >= slots_.size()) {
      ++workersWaiting_;
      roomCv_.wait(lock);
      --workersWaiting_;
    }
    if (stop_ || claimed_ >= entries_.size()) return;
    const std::size_t index = claimed_++;
    lock.unlock();
    StagedEntry staged = stage_(index, entries_[index], reader);
    lock.lock();
    Slot& slot = slots_[index % slots_.size()];
    slot.entry = std::move(staged);
    slot.ready = true;
    if (serviceWaiting_ && index == taken_) readyCv_.notify_one();
  }
}

}  // namespace zq::unzip
