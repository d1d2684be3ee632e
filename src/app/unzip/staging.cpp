#include "app/unzip/staging.h"

#include <vector>

#include "app/functions/target_path.h"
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
      PathBelow left;
      if (placeBelow(appFolder, name, platformRules(NameKind::Entry), left).ok()) {
        ignoreFailure(app.removeAll(left));
      }
    }
  }
}

Error StagingFolder::make(platform::FolderBelow& app, const std::string& appFolder) {
  remove();
  app_ = &app;
  // An empty or relative folder name would put it in the current folder.
  PathBelow path;
  if (placeBelow(appFolder, platform::stagingFolderName(), platformRules(NameKind::Entry), path)) {
    return Error::make(appFolder + ": no folder to stage the entries in");
  }
  // Making the new folder shows whether the application folder can be
  // written.
  sweepStaging(app, appFolder);
  // The host's own, and held from here on through the handle that made it,
  // so the staged files are made in this very folder and no other program
  // can empty it or turn it into a link meanwhile.
  if (Error e = app.makeOwnFolder(path, folder_)) return e;
  path_ = std::move(path);
  return {};
}

Error StagingFolder::pathOf(std::size_t index, PathBelow& out) const {
  return path_.child(std::to_string(index), out);
}

Error StagingFolder::createFile(std::size_t index, unsigned mode, platform::NewFile& out) {
  PathBelow file;
  if (Error e = pathOf(index, file)) return e;
  return folder_.createFile(file, mode, out);
}

void StagingFolder::removeFile(std::size_t index) {
  // What stays goes with the staging folder.
  PathBelow file;
  if (pathOf(index, file).ok()) ignoreFailure(folder_.removeAll(file));
}

void StagingFolder::remove() {
  if (path_.isFolderItself()) return;
  folder_.close();
  // One that stays goes at the next extraction into this folder.
  ignoreFailure(app_->removeAll(path_));
  path_ = PathBelow();
}

}  // namespace zq::unzip
