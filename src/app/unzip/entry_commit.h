#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <unordered_set>

#include "app/functions/work_journal.h"
#include "app/unzip/flusher.h"
#include "app/unzip/folder_record.h"
#include "app/unzip/pipeline.h"
#include "core/error.h"
#include "core/zip_reader.h"
#include "platform/folder_below.h"

namespace zq {

struct Host;

namespace unzip {

// Puts staged entries in place one by one, in central-directory order. All
// that the page or a reader of the trace can see of an extraction happens
// here, in the order of a one-by-one extraction: the trace lines, the
// containment check, the removal of what stood at the target, the folders,
// the file taking its name, and the first failure ending it all.
class EntryCommitter {
 public:
  // Makes its folders through `folders`, which records those that are new.
  // The staged files that the workers queued in `pool` are on the disk once
  // it says so; others are flushed here before they replace a file. Every
  // removal, folder and rename goes through `app`, the application folder
  // opened so that no link below it is followed; `appError` is why it
  // could not be opened, if so, and ends the first entry to be put there.
  // Items it sets aside are written down in the journal of `appFolder`.
  EntryCommitter(const Host& host, std::string appFolder, std::string archivePath,
                 platform::FolderBelow& app, Error appError, FolderRecord& folders, FlushPool& pool)
      : host_(host),
        appFolder_(std::move(appFolder)),
        archivePath_(std::move(archivePath)),
        app_(app),
        appError_(std::move(appError)),
        record_(folders),
        pool_(pool) {}

  Error commit(const zip::Entry& entry, StagedEntry& staged);
  // Runs now and then while the commits wait for the disk.
  void whileWaiting(std::function<void()> waiting) { waiting_ = std::move(waiting); }

  // Puts on the disk the names of the files that replaced others: one flush
  // of each folder that holds them.
  void finish();

 private:
  // An old item moved out of the way of a new one, by a step of the journal.
  struct SetAside {
    journal::Step step;
    PathBelow path;
    bool stands = false;
  };
  Error setAside(const PathBelow& target, const PathBelow& parent, SetAside& aside);
  // Removes the set-aside item once the new one is `placed`, or puts it back.
  void endAside(const SetAside& aside, const PathBelow& target, bool placed);
  Error makeParent(const PathBelow& folder);
  Error makeFolder(const PathBelow& folder);
  Error flush(StagedEntry& staged);

  const Host& host_;
  std::string appFolder_;
  std::string archivePath_;
  platform::FolderBelow& app_;
  Error appError_;
  FolderRecord& record_;
  FlushPool& pool_;
  // Folders this extraction made or found, until a removal may have taken
  // one of them away: their files need no second look.
  std::unordered_set<std::string> folders_;
  std::set<std::string> replacedIn_;
  std::function<void()> waiting_;
  WorkJournal journal_;
  bool journalOpen_ = false;
};

}  // namespace unzip
}  // namespace zq
