#include "app/unzip/entry_commit.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/host.h"
#include "core/path_rules.h"
#include "core/unzip_naming.h"
#include "platform/fs.h"
#include "platform/step_observer.h"

namespace zq::unzip {
namespace {

// Runs `work`, a flush that may take seconds, beside this thread, which
// meanwhile runs `waiting` now and then; without `waiting` (or a thread),
// on this thread.
template <typename Work>
void runBeside(const std::function<void()>& waiting, Work work) {
  if (!waiting) return work();
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  std::thread beside;
  try {
    beside = std::thread([&] {
      work();
      std::lock_guard<std::mutex> lock(mutex);
      done = true;
      cv.notify_one();
    });
  } catch (const std::system_error&) {
    return work();
  }
  std::unique_lock<std::mutex> lock(mutex);
  while (!cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; })) {
    lock.unlock();
    waiting();
    lock.lock();
  }
  lock.unlock();
  beside.join();
}

}  // namespace

Error EntryCommitter::commit(const zip::Entry& entry, StagedEntry& staged) {
  const Placement& place = staged.place;
  for (const std::string& line : place.traces) host_.trace(line);
  const auto illegal = [&place] { return Error::make(place.target + ": illegal file path"); };
  if (!place.inside) return illegal();
  // Replacing the archive, or a folder that holds it, would destroy the
  // entries not yet read.
  if (holdsPath(place.target, archivePath_, path::kPlatform)) {
    return Error::make(place.target + ": holds the package being extracted");
  }
  if (appError_) return appError_;
  // A link below the folder on the way to the target is as illegal as a
  // name that leaves it.
  const auto refused = [&illegal](Error e) { return platform::isRefusal(e) ? illegal() : e; };
  const std::string parent = parentOf(place.target, path::kPlatform);
  // Most files are new ones in a folder this extraction made or found: a
  // rename that replaces nothing puts one in place without a look at the
  // target first. Anything standing there, or any failure, leaves things as
  // they were for the steps below.
  if (!entry.isFolder && !staged.error && folders_.count(parent) &&
      app_.renameIfFree(staged.file, place.target).ok()) {
    return {};
  }
  // An entry that could not be staged whole replaces nothing: whatever
  // stands at its target stays as it was. Its folders are still made, so
  // that a link on the way fails it as illegal, as it would a whole entry.
  if (!entry.isFolder && staged.error) {
    if (Error e = makeParent(parent)) return refused(e);
    return staged.error;
  }
  // What stands at the target goes, except a plain file that the new one
  // replaces by taking its name. A link there goes itself.
  const platform::Occupant at = app_.occupant(place.target);
  const bool replacing = at == platform::Occupant::kFile && !entry.isFolder;
  if (at != platform::Occupant::kNothing && !replacing) {
    // Other failures of the removal show in the steps below.
    if (Error e = app_.removeAll(place.target); platform::isRefusal(e)) return illegal();
    if (at == platform::Occupant::kOther) folders_.clear();
  }
  if (entry.isFolder) {
    // A folder that cannot be made is passed over.
    if (Error e = makeFolder(place.target); platform::isRefusal(e)) return illegal();
    return {};
  }
  if (Error e = makeParent(parent)) return refused(e);
  // The data of a file that replaces another is on the disk before it takes
  // the other's name.
  if (replacing) {
    if (Error e = flush(staged)) return e;
  }
  if (Error e = app_.rename(staged.file, place.target, replacing)) return refused(e);
  if (replacing) replacedIn_.insert(parent);
  pool_.release(std::move(staged.replaced));
  platform::reachedStep("entry put in place");
  return {};
}

Error EntryCommitter::makeParent(const std::string& folder) {
  if (folders_.count(folder)) return {};
  return makeFolder(folder);
}

Error EntryCommitter::makeFolder(const std::string& folder) {
  if (Error e = record_.make(app_, folder)) return e;
  folders_.insert(folder);
  return {};
}

Error EntryCommitter::flush(StagedEntry& staged) {
  if (staged.flushed || (staged.queued && pool_.waitFor(staged.closed, waiting_).ok())) return {};
  Error error;
  // Through the held folders, as every other step on the staged file.
  runBeside(waiting_, [&] { error = app_.syncFileData(staged.file); });
  return error;
}

void EntryCommitter::finish() {
  // The files are in place already: a failure here is no failure of theirs.
  if (replacedIn_.empty()) return;
  runBeside(waiting_, [this] {
    for (const std::string& folder : replacedIn_) ignoreFailure(platform::syncFolder(folder));
  });
  replacedIn_.clear();
}

}  // namespace zq::unzip
