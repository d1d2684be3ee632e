#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/error.h"
#include "platform/folder_below.h"
#include "platform/fs.h"

namespace zq::unzip {

// The one folder, inside the application folder, where the entries of an
// extraction are written before they take their names. Being on the same
// volume as their targets, they are put in place by a rename.
// Removes every staging folder of the host's own (platform::kStagingPrefix)
// in `appFolder`, opened as `app`, with what it holds.
void sweepStaging(platform::FolderBelow& app, const std::string& appFolder);

class StagingFolder {
 public:
  StagingFolder() = default;
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  ~StagingFolder() { remove(); }

  // Removes the staging folders that a write or an extraction ended without
  // its clean-up (a crash, a power loss) left in `appFolder` (which ends with
  // a separator, opened as `app`: sweepStaging), then makes a fresh one there that only the
  // host may change (FolderBelow::makeOwnFolder). Every
  // removal and creation goes through `app`, which must stay open while
  // this folder exists.
  Error make(platform::FolderBelow& app, const std::string& appFolder);

  // Creates the file of the entry with this index (from any thread).
  Error createFile(std::size_t index, unsigned mode, platform::NewFile& out);
  // Removes that file again (from any thread).
  void removeFile(std::size_t index);

  // The folder; the application folder itself when none was made.
  const PathBelow& path() const { return path_; }

  // Removes the folder with whatever is still staged in it.
  void remove();

 private:
  // Where the entry with this index of the central directory is staged.
  Error pathOf(std::size_t index, PathBelow& out) const;

  PathBelow path_;  // none made: empty
  platform::FolderBelow* app_ = nullptr;
  platform::FolderBelow folder_;  // this folder, held while it exists
};

}  // namespace zq::unzip
