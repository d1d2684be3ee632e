#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/path_below.h"
#include "core/spare_name.h"
#include "platform/fs.h"

// Writes below one folder that never pass through a link, and that act on
// the very folders they checked; the threat they answer is written out in
// docs/security.md ("Links below the application folder"). The folder is
// opened once; every operation then takes a PathBelow (core/path_below.h),
// whose elements were found inside the folder where the path was placed,
// and walks them from the held folder, refusing any element that is a link
// (Linux: a symbolic link; Windows: any reparse point). Each create, open,
// rename and removal names its item by one element relative to the held
// handle of the folder that holds it, so no path is resolved again after its
// check. On Windows the folder itself must not be a link either; on Linux it
// and the path above it may be (an account may keep its data on another
// disk that way).
//
// A PathBelow placed below another folder than this one (or, for a folder
// made by makeOwnFolder, not below that folder) fails with a refusal
// (isRefusal), touching nothing; so does one that leads through a link.
namespace zq::platform {

class FolderBelow {
 public:
  FolderBelow();
  ~FolderBelow();
  FolderBelow(const FolderBelow&) = delete;
  FolderBelow& operator=(const FolderBelow&) = delete;

  // Opens `folder`, which must exist.
  Error open(const std::string& folder);
  // Lets the folder go (also done by the destructor).
  void close();

  // Creates `path` and every missing folder on the way; an existing folder
  // is no failure, a link on the way is refused.
  Error makeFolders(const PathBelow& path, unsigned mode);

  // Removes `path` with everything below it, read-only items included. A
  // link at `path` or anywhere below it goes itself; what it leads to stays.
  // A link on the way to `path` is refused. Nothing at `path` is no failure.
  Error removeAll(const PathBelow& path);

  // Gives `from` the name `to`, replacing a file there (a link at `to` is
  // replaced itself). Both lie below the folder; a link on the way to
  // either is refused. Nothing is flushed; with `writeThrough` the name
  // change is on the disk when it returns where the system offers that with
  // the rename (Windows).
  Error rename(const PathBelow& from, const PathBelow& to, bool writeThrough = false);

  // Gives `from` the name `to` only where nothing stands at `to`, a link
  // included. Any failure, something standing there among them, leaves both
  // names as they were.
  Error renameIfFree(const PathBelow& from, const PathBelow& to);

  // As rename and renameIfFree, for `file`, made by createFile (of this
  // folder or of one that makeOwnFolder made below it) and ended by
  // NewFile::finish. Where it is still open, it is put in place through its
  // own handle, without its name being looked up again, and closed once it
  // stands at `to`; otherwise it is renamed from its path. A failure of the
  // rename leaves it as it was.
  Error rename(NewFile& file, const PathBelow& to, bool writeThrough = false);
  Error renameIfFree(NewFile& file, const PathBelow& to);
  // As syncFileData, through `file` while it is open.
  Error syncFileData(NewFile& file);

  // Creates the new file `path` for writing, with `mode`. Anything that
  // stands there already, a link included, is a failure; a link on the way
  // is refused.
  Error createFile(const PathBelow& path, unsigned mode, NewFile& out);

  // What stands at `path`, looked at itself: a link there is kOther. A link
  // on the way, the folder itself, a path that leaves it and what could not
  // be asked about are kOther too. It changes nothing.
  Occupant occupant(const PathBelow& path);

  // Opens the existing file `path` for reading; a link at it or on the way
  // is refused.
  Error openRead(const PathBelow& path, ReadableFile& out);

  // Puts the data of the existing file `path` on the disk, through the file
  // opened below the folder; a link at it or on the way is refused.
  Error syncFileData(const PathBelow& path);

  // Creates the new folder `path` (nothing may stand there; its folder must
  // exist) as the host's own, and opens it as `made`, through the handle
  // that created it. Only the host may change it: on Windows only SYSTEM and
  // Administrators may write in it, set attributes or a reparse point on it
  // or change its permissions, the user may read it, and what is created
  // inside gets full control for the three; elsewhere mode 0700.
  // The paths `made` takes are those below `path` (PathBelow::child).
  Error makeOwnFolder(const PathBelow& path, FolderBelow& made);

  // Puts the names in the folder itself on the disk (Windows: nothing; the
  // renames that need it are written through).
  Error syncNames();

  struct State;

 private:
  friend class StagedFileBelow;
  std::unique_ptr<State> state_;
};

// A new file for `target` that takes its name only when complete, so a
// failed write never destroys the file it was replacing, created and put in
// place below an open FolderBelow. It is written in a folder of the host's
// own made directly in that folder (named by stagingFolderName), never
// beside the target, so that a process killed while it writes leaves nothing
// but that folder, which the next start removes. Without `commit` the new
// file and its folder are removed again. The target itself may not be a
// link (a write never replaces one), and an existing target keeps its mode
// and is replaced durably: the new data is on the disk before the name
// changes. The commit succeeds once the new content stands under the
// target's name; the flush of the name change that follows is the system's
// best effort. The folder must stay open until the file is committed or
// discarded, and the target must lie on its volume.
class StagedFileBelow {
 public:
  StagedFileBelow();
  ~StagedFileBelow();
  StagedFileBelow(const StagedFileBelow&) = delete;
  StagedFileBelow& operator=(const StagedFileBelow&) = delete;

  Error open(FolderBelow& folder, const PathBelow& target, unsigned mode);
  Error write(const void* data, std::size_t n);
  // Flushes (when replacing) and puts the file in place. A failure before
  // the new content stands under the target's name removes the new file;
  // once it stands there, the commit has succeeded (closing it and writing
  // the name change through are the system's best effort).
  Error commit();
  // Removes the new file (also done by the destructor when not committed).
  void discard();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// A fresh name for a staging folder of the host's own: it begins with
// kStagingPrefix, by which the start and each extraction find those that a
// killed run left behind.
inline constexpr std::string_view kStagingPrefix = ".zq.staging-";
inline std::string stagingFolderName() { return spareName("zq", "staging"); }

// Whether `e` is the refusal of a path that leads through a link or out of
// the folder, as opposed to a failure of the file system.
bool isRefusal(const Error& e);

// The refusal of `path` as not below the folder, for a caller whose name
// placeBelow refused where a refusal is what its own callers look for.
Error notBelowRefusal(const std::string& path);

}  // namespace zq::platform
