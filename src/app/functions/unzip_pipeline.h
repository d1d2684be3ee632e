#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/error.h"
#include "core/unzip_naming.h"
#include "core/zip_reader.h"

namespace zq::unzip {

// What became of one entry before its turn to be put in place.
struct StagedEntry {
  Placement place;       // the naming rules and the containment check
  std::string staged;    // the complete, verified and closed file; empty when none
  bool flushed = false;  // the staged file's data is on the disk
  Error error;           // reading, verifying or writing the entry failed
};

// Stages one entry (the index into the central directory) with its own
// reader; called on the pipeline's workers, several entries at a time.
using StageFn = std::function<StagedEntry(std::size_t index, const zip::Entry& entry,
                                          zip::EntryReader& reader)>;

// Entries staged ahead on worker threads and handed over in central-directory
// order. Fewer than `window` (at least 2) entries are staged ahead of the one
// handed over last, so that what the workers hold on the disk and what a
// failure throws away stay bounded.
class StagingPipeline {
 public:
  StagingPipeline(const std::vector<zip::Entry>& entries, zip::ByteSource& source, StageFn stage,
                  std::size_t workers, std::size_t window);
  // Stops the workers after their current entry.
  ~StagingPipeline();
  StagingPipeline(const StagingPipeline&) = delete;
  StagingPipeline& operator=(const StagingPipeline&) = delete;

  // Waits for the next entry in order; valid until the next call.
  StagedEntry& next();

  std::size_t workers() const { return threads_.size(); }

 private:
  struct Slot {
    StagedEntry entry;
    bool ready = false;
  };

  void work();

  const std::vector<zip::Entry>& entries_;
  zip::ByteSource& source_;
  StageFn stage_;
  std::vector<Slot> slots_;  // entry i in slots_[i % size]
  std::mutex mutex_;
  std::condition_variable roomCv_;   // a worker waits for room in the window
  std::condition_variable readyCv_;  // the service thread waits for its entry
  std::size_t claimed_ = 0;          // entries a worker has taken
  std::size_t taken_ = 0;            // entries handed over by next()
  std::size_t workersWaiting_ = 0;
  bool serviceWaiting_ = false;
  bool stop_ = false;
  std::unique_ptr<zip::EntryReader> ownReader_;  // without workers, next() stages
  std::vector<std::thread> threads_;
};

}  // namespace zq::unzip
