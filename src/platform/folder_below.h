#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/spare_name.h"
#include "platform/fs.h"

// Writes below one folder that never pass through a link, and that act on
// the very folders they checked. The application
// folder belongs to the user, and any program of the user may place a
// symbolic link, junction or mount point in it that leads to a system folder;
// the host (elevated on Windows) must not follow one when it writes, creates,
// replaces or removes. The folder is opened once and every operation resolves
// its path from that handle, element by element, refusing any element below
// the folder that is a link (Linux: a symbolic link; Windows: any reparse
// point). Each create, open, rename and removal then names its item by one
// element relative to the held handle of the folder that holds it, so no
// path is resolved again after its check and a folder that is swapped or
// turned into a link meanwhile cannot redirect it. On Windows the folder
// itself must not be a link either; on Linux it
// and the path above it may be (an account may keep its data on another
// disk that way).
//
// Paths given to the operations are full paths inside the folder, in the
// form that the containment check gives (lexically cleaned, or on Windows
// the system's full form): the operations act on the part after the folder.
// A path that does not lie below the folder, or that leads through a link,
// fails with a refusal (isRefusal), touching nothing.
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
  Error makeFolders(const std::string& path, unsigned mode);

  // Removes `path` with everything below it, read-only items included. A
  // link at `path` or anywhere below it goes itself; what it leads to stays.
  // A link on the way to `path` is refused. Nothing at `path` is no failure.
  Error removeAll(const std::string& path);

  // Gives `from` the name `to`, replacing a file there (a link at `to` is
  // replaced itself). Both lie below the folder; a link on the way to
  // either is refused. Nothing is flushed; with `writeThrough` the name
  // change is on the disk when it returns where the system offers that with
  // the rename (Windows).
  Error rename(const std::string& from, const std::string& to, bool writeThrough = false);

  // Gives `from` the name `to` only where nothing stands at `to`, a link
  // included. Any failure, something standing there among them, leaves both
  // names as they were.
  Error renameIfFree(const std::string& from, const std::string& to);

  // As rename and renameIfFree, for `file`, made by createFile (of this
  // folder or of one that makeOwnFolder made below it) and ended by
  // NewFile::finish. Where it is still open, it is put in place through its
  // own handle, without its name being looked up again, and closed once it
  // stands at `to`; otherwise it is renamed from its path. A failure of the
  // rename leaves it as it was.
  Error rename(NewFile& file, const std::string& to, bool writeThrough = false);
  Error renameIfFree(NewFile& file, const std::string& to);
  // As syncFileData, through `file` while it is open.
  Error syncFileData(NewFile& file);

  // Creates the new file `path` for writing, with `mode`. Anything that
  // stands there already, a link included, is a failure; a link on the way
  // is refused.
  Error createFile(const std::string& path, unsigned mode, NewFile& out);

  // What stands at `path`, looked at itself: a link there is kOther. A link
  // on the way, the folder itself, a path that leaves it and what could not
  // be asked about are kOther too. It changes nothing.
  Occupant occupant(const std::string& path);

  // Opens the existing file `path` for reading; a link at it or on the way
  // is refused.
  Error openRead(const std::string& path, ReadableFile& out);

  // Puts the data of the existing file `path` on the disk, through the file
  // opened below the folder; a link at it or on the way is refused.
  Error syncFileData(const std::string& path);

  // Creates the new folder `path` (nothing may stand there; its folder must
  // exist) as the host's own, and opens it as `made`, through the handle
  // that created it. Only the host may change it: on Windows only SYSTEM and
  // Administrators may write in it, set attributes or a reparse point on it
  // or change its permissions, the user may read it, and what is created
  // inside gets full control for the three; elsewhere mode 0700.
  Error makeOwnFolder(const std::string& path, FolderBelow& made);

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

  Error open(FolderBelow& folder, const std::string& target, unsigned mode);
  Error write(const void* data, std::size_t n);
  // Flushes (when replacing), closes and puts the file in place. A failure
  // removes the new file.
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

}  // namespace zq::platform
