#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/unzip/folder_record.h"
#include "app/unzip/read_ahead.h"
#include "core/error.h"
#include "core/unzip_naming.h"
#include "core/zip_reader.h"
#include "platform/fs.h"

namespace zq::unzip {

// What became of one entry before its turn to be put in place.
struct StagedEntry {
  Placement place;  // the naming rules and the containment check
  // The complete and verified file, finished (NewFile::finish): closed, or
  // still open where the commit puts it in place through its handle. Holds
  // nothing when there is none.
  platform::NewFile file;
  bool flushed = false;      // the staged file's data is on the disk
  bool queued = false;       // the flush pool puts it on the disk (FlushPool)
  std::uint64_t closed = 0;  // the staged file's number in the order files were finished
  Error error;               // reading, verifying or writing the entry failed
  // The file at the target when the entry was staged, held open where that
  // is allowed (FlushPool::hold) so that the blocks it frees when replaced
  // are given back off the committing thread.
  platform::ReadableFile replaced;
};

// What one worker keeps from entry to entry.
struct Worker {
  Worker(zip::ByteSource& source, const std::atomic<bool>& ending)
      : ahead(source), reader(ahead), ending(ending) {}
  // Whether the extraction has ended: an entry still being staged may stop
  // part way, as its file will never be used.
  bool ended() const { return ending.load(std::memory_order_relaxed); }
  ReadAheadSource ahead;
  zip::EntryReader reader;
  std::vector<std::uint8_t> buffer;  // between the reader and the file
  FolderRecord::Seen folders;        // what this worker has learnt of the target folders
  const std::atomic<bool>& ending;
};

// Stages one entry (the index into the central directory) with its
// worker's reader; called on the pipeline's workers, several entries at a
// time.
using StageFn =
    std::function<StagedEntry(std::size_t index, const zip::Entry& entry, Worker& worker)>;

// How far ahead of the entry handed over last the workers may stage.
struct PipelineLimits {
  // The entries staged ahead are fewer than this (at least 2)
  std::size_t window = 2;
  // and, besides one per worker whatever its size, of at most this many
  // bytes together.
  std::uint64_t bytesAhead = UINT64_MAX;
  // Entries of at least this much work (see workOf) are staged as soon as a
  // worker is free, heaviest first, one per worker at a time, wherever they
  // stand: a large entry near the end of the archive would otherwise keep one
  // worker busy long after the other has run out of entries.
  std::uint64_t heavyWork = UINT64_MAX;
};

// About the time one entry takes to stage, counted in bytes written out:
// inflating a byte of deflated data costs about as much as writing four.
std::uint64_t workOf(const zip::Entry& entry);

// Entries staged ahead on worker threads, within the limits above, and handed
// over in central-directory order, so that what the workers hold on the disk
// and what a failure throws away stay bounded.
class StagingPipeline {
 public:
  StagingPipeline(const std::vector<zip::Entry>& entries, zip::ByteSource& source, StageFn stage,
                  std::size_t workers, const PipelineLimits& limits);
  // Stops the workers; an entry being staged stops when its stage function
  // sees Worker::ended().
  ~StagingPipeline();
  StagingPipeline(const StagingPipeline&) = delete;
  StagingPipeline& operator=(const StagingPipeline&) = delete;

  // Waits for the next entry in order; valid until the next call. While it
  // waits, `waiting` runs now and then (at most every `every`), outside the
  // lock, so a large entry does not hold the calling thread for its whole
  // inflation.
  StagedEntry& next(const std::function<void()>& waiting = {},
                    std::chrono::milliseconds every = std::chrono::milliseconds(50));

  std::size_t workers() const { return threads_.size(); }

 private:
  struct Slot {
    StagedEntry entry;
    bool ready = false;
  };

  void work();
  // Whether a worker may stage the next entry in order, with `spare` more
  // free slots.
  bool hasRoom(std::size_t spare) const;
  // Whether a heavy entry may be staged ahead of the entries in order; its
  // index is heavy_[heavyNext_].
  bool heavyAhead();
  // Takes the next entry to stage and makes room for it.
  std::size_t claim();
  // Where a claimed entry's result goes.
  Slot& slotOf(std::size_t index);

  const std::vector<zip::Entry>& entries_;
  zip::ByteSource& source_;
  StageFn stage_;
  std::vector<Slot> slots_;            // entry i in slots_[i % size], unless it is staged early
  std::map<std::size_t, Slot> early_;  // heavy entries staged ahead of their turn
  std::vector<std::size_t> heavy_;     // the heavy entries, heaviest first
  std::size_t heavyNext_ = 0;          // heavy_ before this are taken
  std::mutex mutex_;
  std::condition_variable roomCv_;   // a worker waits for room in the window
  std::condition_variable readyCv_;  // the service thread waits for its entry
  std::size_t claimed_ = 0;          // the next entry to take in order; those before are taken
  std::size_t taken_ = 0;            // entries handed over by next()
  std::size_t workersWaiting_ = 0;
  const std::uint64_t maxBytesAhead_;
  std::size_t parallel_ = 1;      // entries staged ahead whatever their size
  std::uint64_t bytesAhead_ = 0;  // the sizes of the entries claimed and not handed over
  bool serviceWaiting_ = false;
  bool stop_ = false;
  std::atomic<bool> ending_{false};  // stop_, for the stage functions
  std::unique_ptr<Worker> own_;      // without workers, next() stages
  std::vector<std::thread> threads_;
};

}  // namespace zq::unzip
