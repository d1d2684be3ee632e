#include "app/unzip/pipeline.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace zq::unzip {

namespace {

constexpr std::uint16_t kDeflated = 8;

}  // namespace

std::uint64_t workOf(const zip::Entry& entry) {
  // The archive's checks keep the deflated size below the archive's own.
  const std::uint64_t inflating = entry.method == kDeflated ? 4 * entry.compressedSize : 0;
  return entry.size > UINT64_MAX - inflating ? UINT64_MAX : entry.size + inflating;
}

StagingPipeline::StagingPipeline(const std::vector<zip::Entry>& entries, zip::ByteSource& source,
                                 StageFn stage, std::size_t workers, const PipelineLimits& limits)
    : entries_(entries),
      source_(source),
      stage_(std::move(stage)),
      slots_(std::max<std::size_t>(limits.window, 2)),
      maxBytesAhead_(limits.bytesAhead) {
  workers = std::min(workers, entries.size());
  parallel_ = std::max<std::size_t>(workers, 1);
  // A single worker gains nothing by taking entries out of order.
  if (workers > 1) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (!entries[i].isFolder && workOf(entries[i]) >= limits.heavyWork) heavy_.push_back(i);
    }
    std::stable_sort(heavy_.begin(), heavy_.end(), [&](std::size_t a, std::size_t b) {
      return workOf(entries[a]) > workOf(entries[b]);
    });
  }
  try {
    for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back(&StagingPipeline::work, this);
  } catch (const std::system_error&) {
    // Fewer threads than asked for still extract; with none, next() stages.
  }
  if (threads_.empty()) own_ = std::make_unique<Worker>(source_, ending_);
}

StagingPipeline::~StagingPipeline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    ending_ = true;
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

bool StagingPipeline::heavyAhead() {
  // A heavy entry that the claims in order have reached is theirs.
  while (heavyNext_ < heavy_.size() && heavy_[heavyNext_] <= claimed_) ++heavyNext_;
  return heavyNext_ < heavy_.size() && early_.size() < parallel_;
}

StagingPipeline::Slot& StagingPipeline::slotOf(std::size_t index) {
  const auto early = early_.find(index);
  return early != early_.end() ? early->second : slots_[index % slots_.size()];
}

std::size_t StagingPipeline::claim() {
  if (heavyAhead()) {
    const std::size_t index = heavy_[heavyNext_++];
    early_[index];  // its slot, not ready yet
    return index;
  }
  const std::size_t index = claimed_;
  bytesAhead_ += entries_[index].size;
  // Entries staged early are passed over. Each is still in early_ here: it
  // cannot be handed over before the entry just claimed.
  do {
    ++claimed_;
  } while (claimed_ < entries_.size() && early_.count(claimed_) != 0);
  return index;
}

StagedEntry& StagingPipeline::next(const std::function<void()>& waiting,
                                   std::chrono::milliseconds every) {
  std::unique_lock<std::mutex> lock(mutex_);
  const std::size_t index = taken_;
  // The entry before this one is put in place: its slot is free again.
  if (index > 0 && early_.erase(index - 1) == 0) slots_[(index - 1) % slots_.size()].ready = false;
  const bool early = early_.count(index) != 0;
  Slot& slot = slotOf(index);
  if (threads_.empty()) {
    lock.unlock();
    slot.entry = stage_(index, entries_[index], *own_);
    lock.lock();
  } else {
    while (!slot.ready) {
      serviceWaiting_ = true;
      if (!waiting) {
        readyCv_.wait(lock);
      } else if (!readyCv_.wait_for(lock, every, [&slot] { return slot.ready; })) {
        lock.unlock();
        waiting();
        lock.lock();
      }
    }
    serviceWaiting_ = false;
  }
  ++taken_;
  if (!early) bytesAhead_ -= entries_[index].size;
  // Waiting workers are woken once there is room for a batch of entries,
  // not for each one, or when a heavy entry may start.
  if (workersWaiting_ > 0 && (hasRoom(slots_.size() / 4) || heavyAhead())) roomCv_.notify_all();
  return slot.entry;
}

void StagingPipeline::work() {
  Worker worker(source_, ending_);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (claimed_ < entries_.size() && !hasRoom(0) && !heavyAhead()) {
      while (!stop_ && !hasRoom(slots_.size() / 4) && !heavyAhead()) {
        ++workersWaiting_;
        roomCv_.wait(lock);
        --workersWaiting_;
      }
    }
    if (stop_ || claimed_ >= entries_.size()) return;
    const std::size_t index = claim();
    lock.unlock();
    StagedEntry staged = stage_(index, entries_[index], worker);
    lock.lock();
    Slot& slot = slotOf(index);
    slot.entry = std::move(staged);
    slot.ready = true;
    if (serviceWaiting_ && index == taken_) readyCv_.notify_one();
  }
}

}  // namespace zq::unzip
