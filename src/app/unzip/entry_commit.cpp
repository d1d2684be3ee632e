#include "app/unzip/entry_commit.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/host.h"
#include "core/path_rules.h"
#include "core/spare_name.h"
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
  const PathBelow parent = place.below.parent();
  // Most files are new ones in a folder this extraction made or found: a
  // rename that replaces nothing puts one in place without a look at the
  // target first. Anything standing there, or any failure, leaves things as
  // they were for the steps below.
  if (!entry.isFolder && !staged.error && folders_.count(parent.text()) &&
      app_.renameIfFree(staged.file, place.below).ok()) {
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
  // replaces by taking its name. Anything else there (a folder, a link, a
  // file where a folder goes) is set aside under a name written in the
  // journal first, and goes only once the new item stands: a process killed
  // between the two leaves the old item or the new one, never neither, and
  // the next start removes or restores the set-aside one. A link goes itself.
  const platform::Occupant at = app_.occupant(place.below);
  const bool replacing = at == platform::Occupant::kFile && !entry.isFolder;
  SetAside aside;
  if (at != platform::Occupant::kNothing && !replacing) {
    if (Error e = setAside(place.below, parent, aside)) return refused(e);
    folders_.clear();
  }
  Error failed;
  bool stands = false;  // the new item stands at the target
  if (entry.isFolder) {
    // A folder that cannot be made is passed over; what it was to replace
    // stays.
    Error e = makeFolder(place.below);
    if (platform::isRefusal(e)) failed = illegal();
    stands = !e;
  } else if (Error e = makeParent(parent)) {
    failed = refused(e);
  } else {
    // The data of a file that replaces another item is on the disk before it
    // takes the other's name.
    const bool durable = replacing || aside.stands;
    if (durable) failed = flush(staged);
    if (!failed) failed = refused(app_.rename(staged.file, place.below, durable));
    stands = !failed;
    if (stands && replacing) replacedIn_.insert(parent.text());
    // The file it replaced, held open since it was staged, is closed on the
    // flushing threads.
    if (stands) pool_.release(std::move(staged.replaced));
  }
  if (stands) platform::reachedStep("entry put in place");
  endAside(aside, place.below, stands);
  return failed;
}

Error EntryCommitter::setAside(const PathBelow& target, const PathBelow& parent, SetAside& aside) {
  if (!journalOpen_) {
    if (Error e = journal_.open(appFolder_)) return e;
    journalOpen_ = true;
    // What a killed run left half done is settled before more is set aside.
    journal_.recover([this](std::string_view text) { host_.trace(text); });
  }
  const std::string separator(1, path::separator(path::kPlatform));
  aside.step = {};
  aside.step.targetFolder = parent.text();
  if (aside.step.targetFolder.back() != separator[0]) aside.step.targetFolder += separator;
  aside.step.target = target.elements().back();
  aside.step.aside = spareName(aside.step.target, "aside");
  if (Error e = parent.child(aside.step.aside, aside.path)) return e;
  if (Error e = journal_.begin(aside.step)) return e;
  Error moved = app_.rename(target, aside.path);
  if (moved) {
    journal_.end(aside.step);
    // Gone meanwhile: nothing to keep safe.
    if (moved.isNotFound() || platform::isRefusal(moved))
      return moved.isNotFound() ? Error() : moved;
    // An item that cannot be renamed (a folder holding a file that another
    // program keeps open; under Wine, a link that the system shows as what it
    // leads to) is removed where it stands, as far as that goes; the steps
    // below meet what stays.
    if (Error e = app_.removeAll(target); platform::isRefusal(e)) return e;
    return {};
  }
  aside.stands = true;
  platform::reachedStep("set aside");
  return {};
}

void EntryCommitter::endAside(const SetAside& aside, const PathBelow& target, bool placed) {
  if (!aside.stands) return;
  // The new item stands: the old one goes. Otherwise the old one returns.
  const Error settled = placed ? app_.removeAll(aside.path) : app_.rename(aside.path, target);
  // The names are on the disk before the step leaves the journal; a step
  // that could not be settled stays there for the next start.
  if (settled) {
    host_.trace("the replaced item stays at " + aside.path.text() + ": " + settled.text());
    return;
  }
  if (platform::syncFolder(aside.step.targetFolder).ok()) journal_.end(aside.step);
}

Error EntryCommitter::makeParent(const PathBelow& folder) {
  if (folders_.count(folder.text())) return {};
  return makeFolder(folder);
}

Error EntryCommitter::makeFolder(const PathBelow& folder) {
  if (Error e = record_.make(app_, folder)) return e;
  folders_.insert(folder.text());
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
