#include "app/functions/move_file_op.h"

#include <string>

#include "app/functions/work_journal.h"
#include "core/nul_check.h"
#include "core/path_rules.h"
#include "core/spare_name.h"
#include "platform/fs.h"
#include "platform/move.h"
#include "platform/step_observer.h"

namespace zq {
namespace {

constexpr path::Style kStyle = path::kPlatform;

bool isRefusedName(const std::string& name) {
  return name == "." || name == ".." || name == "\\" ||
         name == std::string(1, path::separator(kStyle));
}

// Fails when `target` is `source`, a folder that holds it, or a place inside it.
Error checkOverlap(const std::string& source, const std::string& target) {
  std::string s;
  std::string t;
  if (Error e = comparablePath(source, s)) return e;
  if (Error e = comparablePath(target, t)) return e;
  if (s == t || path::isInside(t, s, kStyle) || path::isInside(s, t, kStyle)) {
    return Error::make(target + ": the target and the source overlap");
  }
  return {};
}

// The folder that holds `from`, whose last element is `name`: what stands
// before that element ("." for a bare name).
std::string sourceFolderOf(const std::string& from, const std::string& name) {
  std::string folder = from;
  while (!folder.empty() && path::isSeparator(folder.back(), kStyle)) folder.pop_back();
  folder.resize(folder.size() - name.size());
  return folder.empty() ? std::string(".") : folder;
}

// Moves whatever stands at `name` in the target folder to the name the
// journal holds for it. `stood` tells whether anything stood there.
Error setAside(MoveBetween& between, const journal::Step& step, bool& stood) {
  stood = false;
  Error e = between.renameInTarget(step.target, step.aside);
  // Nothing stands at the target: nothing to keep safe.
  if (e.isNotFound()) return {};
  // A link that cannot be renamed itself is removed itself: what it leads
  // to stays, and a link holds no data of its own to keep.
  if (isResolvedLink(e)) return between.removeInTarget(step.target);
  // Any other failure means the old item cannot be moved, so the move
  // itself could not succeed either.
  if (e) return e;
  stood = true;
  platform::reachedStep("set aside");
  return {};
}

// The item goes to another volume as a copy: staged under the name the
// journal holds, on the disk, written down as whole, renamed into place, and
// only then is its source removed. No step writes under the target's name.
Error moveAcross(MoveBetween& between, WorkJournal& journal, journal::Step& step) {
  if (Error e = between.copyIn(step.source, step.staged)) return e;
  step.stagedWhole = true;
  Error e = journal.update(step);
  platform::reachedStep("staged whole");
  if (!e) e = between.renameInTarget(step.staged, step.target);
  if (e) {
    ignoreFailure(between.removeInTarget(step.staged));
    return e;
  }
  platform::reachedStep("renamed in");
  if (Error gone = between.removeInSource(step.source)) {
    // The move did not happen: the copy goes again, the source stays.
    ignoreFailure(between.removeInTarget(step.target));
    return gone;
  }
  return {};
}

// The move of an item to a target where something stands, or to another
// volume, written down in the journal before anything is set aside or
// staged. The step stays in the journal when its end could not be reached
// (an old item that could be neither removed nor put back), for the next
// recovery.
Error moveRecorded(MoveBetween& between, WorkJournal& journal, journal::Step& step,
                   const std::string& folder, const TraceFn& trace) {
  if (Error e = journal.begin(step)) return e;
  bool asideStands = false;
  Error failed = setAside(between, step, asideStands);
  if (!failed) {
    failed = between.moveIn(step.source, step.target);
    if (isAcrossVolumes(failed)) failed = moveAcross(between, journal, step);
    if (!failed) platform::reachedStep("moved");
  }
  bool settled = true;
  if (asideStands && failed) {
    if (Error back = between.renameInTarget(step.aside, step.target)) {
      settled = false;
      if (trace) trace("the replaced item stays at " + folder + step.aside + ": " + back.text());
    }
  } else if (asideStands) {
    if (Error gone = between.removeInTarget(step.aside)) {
      settled = false;
      if (trace) {
        trace("the replaced item could not be removed from " + folder + step.aside + ": " +
              gone.text());
      }
    }
  }
  // The names on the disk before the step leaves the journal.
  if (settled && between.syncFolders().ok()) journal.end(step);
  return failed;
}

}  // namespace

Error DoMoveFile(std::string_view pathFrom, std::string_view pathTo, const std::string& appFolder,
                 const TraceFn& trace) {
  const std::string from(pathFrom);
  const std::string name = path::base(from, kStyle);
  if (pathTo.empty()) return Error::make("no destination folder");
  if (Error e = refuseNul(from)) return e;
  if (Error e = refuseNul(pathTo)) return e;

  std::string folder(pathTo);
  if (folder.back() != '/') folder += '/';
  if (platform::queryAttributes(folder).isNotFound()) {
    // A failure shows when the move fails on the missing folder.
    ignoreFailure(platform::makeFolders(folder, 0700));
  }

  const std::string target = folder + name;
  if (isRefusedName(name)) return Error::make(from + ": no name to move");
  if (Error e = checkOverlap(from, target)) return e;

  if (trace) trace(target);
  // Work that a killed run left in the journal is finished or undone first.
  WorkJournal journal;
  if (Error e = journal.open(appFolder)) return e;
  journal.recover(trace);
  // Both folders are held from here on: every step below acts in them, by
  // one name, whatever happens to their paths meanwhile.
  MoveBetween between;
  if (Error e = between.open(sourceFolderOf(from, name), folder)) return e;
  // Where nothing stands at the target, a rename on one volume is the whole
  // move: nothing is set aside or staged, and nothing is written down.
  bool stands = false;
  if (Error e = between.standsInTarget(name, stands)) return e;
  if (!stands) {
    Error moved = between.moveIn(name, name);
    if (!isAcrossVolumes(moved) && !isTaken(moved)) return moved;
  }
  journal::Step step;
  if (Error e = between.heldPaths(step.sourceFolder, step.targetFolder)) return e;
  step.source = name;
  step.target = name;
  step.aside = spareName(name, "aside");
  step.staged = spareName(name, "staged");
  return moveRecorded(between, journal, step, folder, trace);
}

}  // namespace zq
