#include "app/unzip/staging.h"

#include <vector>

#include "core/path_rules.h"
#include "platform/folder_below.h"
#include "platform/fs.h"

namespace zq::unzip {

void sweepStaging(platform::FolderBelow& app, const std::string& appFolder) {
  std::vector<std::string> names;
  // Without a listing there is nothing left over to find.
  if (!platform::listFolder(appFolder, names).ok()) return;
  for (const std::string& name : names) {
    // One that stays is tried again at the next start or extraction.
    if (name.rfind(platform::kStagingPrefix, 0) == 0) {
      ignoreFailure(app.removeAll(appFolder + name));
    }
  }
}

Error StagingFolder::make(platform::FolderBelow& app, const std::string& appFolder) {
  remove();
  app_ = &app;
  // An empty or relative folder name would put it in the current folder.
  const std::string path = appFolder + platform::stagingFolderName();
  if (!path::isInside(appFolder, path, path::kPlatform)) {
    return Error::make(appFolder + ": no folder to stage the entries in");
  }
  // Making the new folder shows whether the application folder can be
  // written.
  sweepStaging(app, appFolder);
  // The host's own, and held from here on through the handle that made it,
  // so the staged files are made in this very folder and no other program
  // can empty it or turn it into a link meanwhile.
  if (Error e = app.makeOwnFolder(path, folder_)) return e;
  path_ = path + path::separator(path::kPlatform);
  return {};
}

std::string StagingFolder::pathOf(std::size_t index) const { return path_ + std::to_string(index); }

Error StagingFolder::createFile(std::size_t index, unsigned mode, platform::NewFile& out) {
  return folder_.createFile(pathOf(index), mode, out);
}

void StagingFolder::removeFile(std::size_t index) {
  // What stays goes with the staging folder.
  ignoreFailure(folder_.removeAll(pathOf(index)));
}

void StagingFolder::remove() {
  if (path_.empty()) return;
  folder_.close();
  // One that stays goes at the next extraction into this folder.
  ignoreFailure(app_->removeAll(path_));
  path_.clear();
}

}  // namespace zq::unzip
