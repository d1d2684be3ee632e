#include "app/functions/work_journal.h"

#include <algorithm>
#include <utility>

#include "app/unzip/staging.h"
#include "platform/move.h"

namespace zq {
namespace {

// A record holds a few steps of a few names: anything larger is no record.
constexpr std::uint64_t kMaxRecord = 1 << 20;

}  // namespace

Error WorkJournal::open(const std::string& appFolder) {
  record_ = {};
  if (Error e = store_.open(appFolder)) return e;
  std::string bytes;
  if (Error e = store_.read(bytes, kMaxRecord)) return e;
  // A record that does not decode was never put in place whole; the store
  // replaces records whole, so this cannot be one that a kill tore. It
  // holds nothing to act on.
  if (!journal::decode(bytes, record_)) record_ = {};
  return {};
}

Error WorkJournal::write() {
  ++record_.sequence;
  return store_.write(record_.steps.empty() ? std::string() : journal::encode(record_));
}

Error WorkJournal::begin(journal::Step& step) {
  std::uint64_t id = 0;
  for (const journal::Step& s : record_.steps) id = std::max(id, s.id);
  step.id = id + 1;
  record_.steps.push_back(step);
  if (Error e = write()) {
    record_.steps.pop_back();
    return e;
  }
  return {};
}

Error WorkJournal::update(const journal::Step& step) {
  for (journal::Step& s : record_.steps) {
    if (s.id == step.id) s = step;
  }
  return write();
}

void WorkJournal::end(const journal::Step& step) {
  std::erase_if(record_.steps, [&](const journal::Step& s) { return s.id == step.id; });
  // One that stays is found with nothing left to do at the next recovery.
  ignoreFailure(write());
}

// Brings one step to an end, through the folders it held, by the single
// names it wrote down: nothing else is touched. Each action finds nothing
// to do when a recovery killed earlier did it already.
Error WorkJournal::settle(journal::Step& step) {
  MoveBetween folders;
  bool sourceHeld = !step.sourceFolder.empty();
  Error opened =
      folders.open(sourceHeld ? step.sourceFolder : step.targetFolder, step.targetFolder);
  if (opened.isNotFound() && sourceHeld) {
    // The source's folder is gone (a drive taken away): the target's side
    // is settled all the same, and the source is no longer there to remove.
    sourceHeld = false;
    opened = folders.open(step.targetFolder, step.targetFolder);
  }
  // A target folder that is gone holds nothing of the step any more.
  if (opened) return opened.isNotFound() ? Error() : opened;
  bool stagedStands = false;
  if (!step.staged.empty()) {
    if (Error e = folders.standsInTarget(step.staged, stagedStands)) return e;
  }
  if (stagedStands && step.stagedWhole) {
    // The copy never took the target's name: written down first, so that a
    // recovery killed after the removal below does not take the target for
    // the copy.
    step.stagedWhole = false;
    if (Error e = update(step)) return e;
  }
  if (stagedStands) {
    if (Error e = folders.removeInTarget(step.staged)) return e;
  }
  bool targetStands = false;
  if (Error e = folders.standsInTarget(step.target, targetStands)) return e;
  if (step.stagedWhole && targetStands && sourceHeld && !step.source.empty()) {
    // The whole copy stands at the target: the move is finished by the
    // removal of its source.
    if (Error e = folders.removeInSource(step.source)) return e;
  }
  if (!step.aside.empty()) {
    if (!targetStands) {
      Error e = folders.renameInTarget(step.aside, step.target);
      if (e && !e.isNotFound()) return e;
    } else if (Error e = folders.removeInTarget(step.aside)) {
      return e;
    }
  }
  return folders.syncFolders();
}

void WorkJournal::recover(const TraceFn& trace) {
  if (record_.steps.empty()) return;
  const std::vector<journal::Step> steps = record_.steps;
  for (journal::Step step : steps) {
    if (Error e = settle(step)) {
      if (trace) {
        trace("work left by an earlier run stays for later in " + step.targetFolder + ": " +
              e.text());
      }
      continue;
    }
    end(step);
  }
}

void recoverAtStart(const std::string& appFolder, const WorkJournal::TraceFn& trace) {
  platform::FolderBelow app;
  if (app.open(appFolder).ok()) unzip::sweepStaging(app, appFolder);
  WorkJournal journal;
  if (journal.open(appFolder).ok()) journal.recover(trace);
}

}  // namespace zq
