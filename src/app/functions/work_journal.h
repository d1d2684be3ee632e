#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/work_journal_codec.h"
#include "platform/journal_store.h"

namespace zq {

// The journal of work in progress of one application folder, kept where
// only the host may change it (platform/journal_store.h). A step that sets
// an item aside or stages one outside the host's own staging folder is
// written down (and on the disk) before it begins, and dropped when it ends.
// A start, and each move before it begins, finishes or undoes what a killed
// run left (recover): a missing target gets its set-aside item back, a
// target that stands loses it, a staged copy goes, and a copy that reached
// its target on another volume loses its source.
class WorkJournal {
 public:
  using TraceFn = std::function<void(std::string_view text)>;

  // Opens the journal of `appFolder` (which ends with a separator) and reads
  // what it holds; an unreadable record counts as empty.
  Error open(const std::string& appFolder);

  // Writes `step` down before it begins; its id is set here.
  Error begin(journal::Step& step);
  // Writes the step's new state down.
  Error update(const journal::Step& step);
  // Drops the step once it has ended; one that cannot be dropped is
  // finished again (with nothing left to do) by the next recovery.
  void end(const journal::Step& step);

  // Finishes or undoes each step left in the journal; notes on what stays
  // go to `trace`. A step whose folders cannot be reached now stays for
  // the next time.
  void recover(const TraceFn& trace);

  bool empty() const { return record_.steps.empty(); }

 private:
  Error write();
  Error settle(journal::Step& step);

  platform::JournalStore store_;
  journal::Record record_;
};

// What a start does before the page runs: removes the staging folders left
// in `appFolder` and recovers the journal's steps.
void recoverAtStart(const std::string& appFolder, const WorkJournal::TraceFn& trace);

}  // namespace zq
