#include "app/unzip/do_unzip.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "app/functions/target_path.h"
#include "app/host.h"
#include "app/unzip/entry_commit.h"
#include "app/unzip/folder_record.h"
#include "app/unzip/pipeline.h"
#include "app/unzip/staging.h"
#include "core/utf.h"
#include "core/work_progress.h"
#include "core/zip_reader.h"
#include "platform/folder_below.h"
#include "platform/fs.h"

namespace zq {

namespace {

// Large enough that writes and reads of big entries go in few system calls,
// small enough that each worker runs in fixed, modest memory.
constexpr std::size_t kCopyBuffer = 1024 * 1024;
constexpr std::size_t kMinCopyBuffer = 16 * 1024;
// Entries staged ahead of the one being put in place; their bytes are
// bounded on the disk, not in memory. Where flushes are pooled, enough that
// the flushes of the files that replace others run well ahead of their
// renames. Where each such file is flushed by its worker, a short
// window keeps both threads busy and the staging folder small: every new
// name is looked up in it, and some systems read the whole folder for that.
constexpr std::size_t kWindowBatched = 1024;
constexpr std::size_t kWindowUnbatched = 64;
constexpr std::uint64_t kBytesAhead = 64 << 20;
// Entries that take about as long as inflating 16 MB or writing 64 MB start
// as soon as a worker is free.
constexpr std::uint64_t kHeavyWork = 64 << 20;
constexpr unsigned kMaxWorkers = 4;

class ArchiveFile final : public zip::ByteSource {
 public:
  // Through the held application folder when it is open: the archive must
  // lie below it, and a link on its path is refused. Without the folder no
  // entry can be written, so the archive is opened as named.
  Error open(platform::FolderBelow& app, bool appOpen, const std::string& appFolder,
             std::string_view filename) {
    const std::string named = appFolder + std::string(filename);
    if (!appOpen) return file_.open(named);
    PathBelow path;
    if (placeBelow(appFolder, filename, platformRules(NameKind::Page), path)) {
      return platform::notBelowRefusal(named);
    }
    return app.openRead(path, file_);
  }
  // Safe from several threads at once: each read names its offset.
  Error readAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t& got) override {
    return file_.readAt(offset, buffer, n, got);
  }
  std::uint64_t size() const override { return file_.size(); }

 private:
  platform::ReadableFile file_;
};

// Whether a file that was there before the extraction may stand at
// `target`, to be replaced by the entry.
bool mayReplace(unzip::Worker& worker, platform::FolderBelow& app,
                const unzip::FolderRecord& folders, const PathBelow& target) {
  return folders.stoodBefore(app, worker.folders, target.parent()) &&
         app.occupant(target) == platform::Occupant::kFile;
}

// What the workers share with each other and with the commits.
struct Shared {
  platform::FolderBelow& app;  // the application folder, for looks from the workers
  const unzip::FolderRecord& folders;
  std::atomic<std::uint64_t>& closedFiles;
  unzip::FlushPool& pool;
  bool flushEach;  // no pool of flushes: each replacing file is flushed by its worker
};

// Writes the data of one file entry to `path`, verified, and finishes it
// (NewFile::finish) into `out`. On failure nothing of it stays.
Error writeStaged(unzip::Worker& worker, Shared& shared, unzip::StagingFolder& staging,
                  std::size_t index, const zip::Entry& entry, unzip::StagedEntry& out) {
  platform::NewFile file;
  if (Error e = staging.createFile(index, entry.mode, file)) return e;
  Error error = worker.reader.open(entry);
  // Grows with the largest entry so far, up to its fixed limit.
  std::vector<std::uint8_t>& buffer = worker.buffer;
  const std::size_t want =
      static_cast<std::size_t>(std::clamp<std::uint64_t>(entry.size, kMinCopyBuffer, kCopyBuffer));
  if (buffer.size() < want) buffer.resize(want);
  while (!error) {
    if (worker.ended()) {
      error = Error::make("extraction ended");
      break;
    }
    std::size_t got = 0;
    error = worker.reader.read(buffer.data(), buffer.size(), got);
    if (error || got == 0) break;
    error = file.write(buffer.data(), got);
  }
  // A file that will replace another is on the disk before its rename.
  // Where flushes are pooled, its write-back starts now and the pool flushes
  // it meanwhile; elsewhere it is flushed here, off the service thread.
  bool pooled = false;
  if (!error && mayReplace(worker, shared.app, shared.folders, out.place.below)) {
    if (shared.flushEach) {
      error = file.syncData();
      out.flushed = !error;
    } else {
      file.startWriteBack();
      pooled = true;
      shared.pool.hold(out.place.below, out.replaced);
    }
  }
  if (!error) error = file.finish();
  if (error) {
    file = platform::NewFile();  // closed, if still open, before it goes
    staging.removeFile(index);
    return error;
  }
  out.closed = ++shared.closedFiles;
  if (pooled) out.queued = shared.pool.add(out.closed, file.below());
  out.file = std::move(file);
  return {};
}

unsigned workerCount() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores, 1u, kMaxWorkers);
}

}  // namespace

// Two kinds of threads. The workers take entries in central-directory order,
// a bounded window ahead, and the few heavy ones as soon as they are free:
// each places its entry by the naming rules, inflates and verifies it into a
// file of the staging folder, and finishes that file; none of this is seen by
// the page or in the trace. This thread then commits
// the entries one by one in the same order (EntryCommitter): the entry's
// trace lines, the containment and archive checks, the removal of what stands
// at the target, the folders, and the rename into place. The first failure
// ends the loop: the workers stop, and the staging folder goes with every
// later entry's file in it, so what stays is what a one-by-one extraction
// leaves. A staging folder that a crash left behind goes at the next
// extraction into the same application folder.
Error DoUnzip(Host& host, const std::string& appFolder, std::string_view filename) {
  const std::string archivePath = appFolder + std::string(filename);
  // Every removal, folder and file below the application folder, and the
  // archive, is reached from this one handle of it and never through a link
  // below it.
  platform::FolderBelow app;
  const Error appError = app.open(appFolder);
  ArchiveFile file;
  if (Error e = file.open(app, !appError, appFolder, filename)) return e;
  zip::Archive archive;
  if (Error e = archive.open(file)) return e;
  const std::vector<zip::Entry>& entries = archive.entries();
  if (entries.empty()) return {};
  // Without a staging folder each file entry fails in its turn, after the
  // steps before its writing, as a file that cannot be written does.
  unzip::StagingFolder staging;
  unzip::FolderRecord folders;
  std::atomic<std::uint64_t> closedFiles{0};
  unzip::FlushPool pool(app);
  Shared shared{app, folders, closedFiles, pool, !platform::flushesInPool()};
  const Error stagingError = appError ? appError : staging.make(app, appFolder);
  const std::string plugName = unzip::packageName(filename, path::kPlatform);
  const FullPathFn fullPath = platformFullPath();
  // Runs on the workers: everything here is invisible until the entry's
  // commit, which happens in order on this thread.
  auto stage = [&](std::size_t index, const zip::Entry& entry, unzip::Worker& worker) {
    unzip::StagedEntry out;
    // Entry names are bytes: those outside valid UTF-8 become U+FFFD.
    out.place = unzip::placeEntry(appFolder, plugName, utf::repaired(entry.name), path::kPlatform,
                                  fullPath);
    if (entry.isFolder || !out.place.inside ||
        unzip::holdsPath(out.place.target, archivePath, path::kPlatform)) {
      return out;
    }
    if (stagingError) {
      out.error = stagingError;
      return out;
    }
    out.error = writeStaged(worker, shared, staging, index, entry, out);
    return out;
  };

  // The window gets its turn between commits, while a large entry is still
  // being inflated and while the commits wait for the disk; progress counts
  // bytes, and each entry as one.
  WorkTurns turns;
  std::uint64_t total = entries.size();
  for (const zip::Entry& entry : entries) total += entry.size;
  std::uint64_t done = 0;
  const auto waiting = [&turns, &done, total] { turns.reportAndServeWindow(done, total); };
  unzip::EntryCommitter committer(host, appFolder, archivePath, app, appError, folders, pool);
  committer.whileWaiting(waiting);
  Error error;
  {
    unzip::PipelineLimits limits;
    limits.window = shared.flushEach ? kWindowUnbatched : kWindowBatched;
    limits.bytesAhead = kBytesAhead;
    limits.heavyWork = kHeavyWork;
    unzip::StagingPipeline pipeline(entries, file, stage, workerCount(), limits);
    for (const zip::Entry& entry : entries) {
      if ((error = committer.commit(entry, pipeline.next(waiting)))) break;
      done += entry.size + 1;
      turns.reportAndServeWindow(done, total);
    }
  }  // the workers stop before the staged files of later entries go
  pool.stop();
  committer.finish();
  staging.remove();
  return error;
}

}  // namespace zq
