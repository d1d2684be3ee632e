#include "app/unzip/folder_record.h"

#include "platform/fs.h"

namespace zq::unzip {

Error FolderRecord::make(platform::FolderBelow& appFolder, const PathBelow& folder) {
  // Recorded before it is made: a worker that finds it made finds it
  // recorded too.
  if (appFolder.occupant(folder) == platform::Occupant::kNothing) {
    std::lock_guard<std::mutex> lock(mutex_);
    made_.insert(folder.text());
  }
  return appFolder.makeFolders(folder, 0777);
}

bool FolderRecord::stoodBefore(platform::FolderBelow& appFolder, Seen& seen,
                               const PathBelow& below) const {
  const std::string& folder = below.text();
  if (seen.absent.count(folder)) return false;
  if (seen.present.count(folder)) return true;
  // Asked again after the look: a folder recorded and made between the
  // first question and the look is found there, and is new all the same.
  if (has(folder) || appFolder.occupant(below) == platform::Occupant::kNothing || has(folder)) {
    seen.absent.insert(folder);
    return false;
  }
  seen.present.insert(folder);
  return true;
}

bool FolderRecord::has(const std::string& folder) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return made_.count(folder) != 0;
}

}  // namespace zq::unzip
