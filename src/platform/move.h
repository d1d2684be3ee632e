#pragma once

#include <memory>
#include <string>

#include "core/error.h"

namespace zq {

// The source's folder and the target folder of a move, each opened once by
// its path (links on the way followed: the page names these folders) and
// held, so that every step of the move names its item by one element
// relative to a folder it holds. Another program that swaps a folder on
// either path after the open, or puts a link in its place, redirects no
// step. Names are single elements, neither "." nor "..".
class MoveBetween {
 public:
  MoveBetween();
  ~MoveBetween();
  MoveBetween(const MoveBetween&) = delete;
  MoveBetween& operator=(const MoveBetween&) = delete;

  // Opens both folders, which must exist.
  Error open(const std::string& sourceFolder, const std::string& targetFolder);

  // Gives `name` in the source folder the name `newName` in the target
  // folder; fails (isTaken) when something stands there, and
  // (isAcrossVolumes) when the two folders lie on different volumes. A link
  // moves itself.
  Error moveIn(const std::string& name, const std::string& newName);

  // Copies the file or link `name` of the source folder as the new item
  // `newName` of the target folder (a folder is refused): data, mode and
  // times, on the disk when it returns. A failure removes the partial copy.
  // The steps of a move to another volume: a copy to a staged name, its
  // rename to the target, then the source's removal.
  Error copyIn(const std::string& name, const std::string& newName);

  // Gives `name` in the target folder the name `newName` there; fails
  // (isTaken) when something stands there.
  Error renameInTarget(const std::string& name, const std::string& newName);

  // Removes `name` in the target folder with everything below it; a link
  // goes itself, never what it leads to. Nothing there is no failure.
  Error removeInTarget(const std::string& name);

  // Removes the file or link `name` of the source folder. Nothing there is
  // no failure.
  Error removeInSource(const std::string& name);

  // Whether anything, a link included, stands at `name` in the target folder.
  Error standsInTarget(const std::string& name, bool& stands);

  // Where the two held folders stand now, as paths that open them again
  // (the system's final paths of the held handles), each with a final
  // separator: how the journal names them.
  Error heldPaths(std::string& source, std::string& target);

  // Puts the names in both folders on the disk (Windows: nothing; its
  // renames here are written through).
  Error syncFolders();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// Whether `e` says that something stands at the name a move asked for.
bool isTaken(const Error& e);

// Whether `e` says that a rename cannot join two volumes.
bool isAcrossVolumes(const Error& e);

// Whether `e` says that the item at a name is a link that the system opens
// as what it leads to, so that it cannot be renamed itself (Wine's view of
// the Unix side's links); it can be removed itself.
bool isResolvedLink(const Error& e);

// The form in which two paths are compared for overlap: absolute (relative
// paths are taken from the working folder), cleaned, and on Windows without
// letter case, as the system compares file names there.
Error comparablePath(const std::string& path, std::string& out);

}  // namespace zq
