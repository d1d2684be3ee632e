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
#include "platform/fs.h"

namespace zq::unzip {

// Puts the staged files that will replace others on the disk, each by its
// own flush (no other program's data is written out with them), many at
// once on a few threads of its own: the file system then merges their
// journal commits into few, and the commits of earlier entries go on
// meanwhile. The worker that closes such a file has started its write-back
// already (NewFile::startWriteBack) and hands it over here; the commit
// waits for it before the rename.
//
// Why a replaced target is its old version or its new one, whole, after a
// power cut: fdatasync of the staged file returns only once its data and
// what is needed to read it back (its size, its block map) are written and
// the device's cache emptied after them: with a journal by the commit that
// holds the file's allocation, its data written first; without one by
// writing the inode and its mapping blocks themselves, then the flush of
// the cache. Only then does the rename give the file the target's name, so
// whenever that name reaches the disk it names complete data; until the
// folder is flushed (EntryCommitter::finish) a power cut may leave the old
// name, which still names the old file. A start of write-back
// (sync_file_range) alone would not do: it writes no size or block map and
// leaves both in the device's cache, so a rename could land before them
// and name an empty or holed file. Holding the replaced file open
// (hold/release) only moves the moment its blocks are freed past the
// rename; the descriptor only reads.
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

  // Opens the file at `target`, which a staged file will replace, into
  // `out`, while fewer than platform::replacedFilesToHold() are held; from
  // any thread. Only a hint: the commit looks at the target again, and
  // whatever stands there then is what the rename replaces.
  void hold(const PathBelow& target, platform::ReadableFile& out);
  // Closes `file`, one that hold() opened and a rename has since replaced,
  // on one of the threads: its blocks are given back as it closes, which
  // may wait for the device. Without a thread it closes here.
  void release(platform::ReadableFile file);

  // Ends the threads; files still queued are not flushed, and the files
  // released are closed before it returns.
  void stop();

 private:
  void run();

  platform::FolderBelow& app_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable done_;
  std::deque<std::pair<std::uint64_t, PathBelow>> queue_;
  std::vector<platform::ReadableFile> released_;      // to be closed
  std::size_t held_ = 0;                              // opened by hold() and not yet released
  std::unordered_map<std::uint64_t, Error> flushed_;  // until waited for
  std::unordered_map<std::uint64_t, bool> pending_;   // queued or being flushed
  std::size_t waiters_ = 0;                           // commits waiting for a flush
  bool draining_ = false;                             // a batch is being flushed
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace zq::unzip
