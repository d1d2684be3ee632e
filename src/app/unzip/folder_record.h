#pragma once

#include <mutex>
#include <string>
#include <unordered_set>

#include "core/error.h"
#include "platform/folder_below.h"

namespace zq::unzip {

// The folders that this extraction made where nothing stood. No file in such
// a folder was there before the extraction began, so no staged file that
// lands in one replaces an old file and none needs flushing ahead of its
// rename. The service thread makes the folders (make) while the workers ask
// about them (stoodBefore); the order between the two is kept here.
class FolderRecord {
 public:
  // What one worker has already learnt, so that each folder costs it one
  // look at the disk.
  struct Seen {
    std::unordered_set<std::string> absent;   // new, or held nothing by that name at the first look
    std::unordered_set<std::string> present;  // stood there before the extraction
  };

  // Makes `folder` and any missing folders above it through `appFolder`,
  // recording it first when nothing stands there.
  Error make(platform::FolderBelow& appFolder, const PathBelow& folder);

  // Whether `folder` stood there before the extraction began, so that a file
  // in it may be one that was there before, looked at through `appFolder`.
  // Files of this extraction may appear in it later; the commit sees them.
  // Safe from several workers at once, each with its own `seen`.
  bool stoodBefore(platform::FolderBelow& appFolder, Seen& seen, const PathBelow& folder) const;

 private:
  bool has(const std::string& folder) const;

  mutable std::mutex mutex_;
  std::unordered_set<std::string> made_;
};

}  // namespace zq::unzip
