#include "app/functions/move_file_op.h"

#include <chrono>
#include <string>

#include "core/nul_check.h"
#include "core/path_rules.h"
#include "platform/fs.h"
#include "platform/move.h"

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

// Moves whatever stands at `name` in the target folder to a free name
// beside it. `aside` is left empty when nothing stood there.
Error setAside(MoveBetween& between, const std::string& name, const std::string& target,
               std::string& aside) {
  aside.clear();
  const auto seed =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    // A shortened name keeps the candidate within the system's name length.
    std::string candidate = "." + name.substr(0, 100) + ".replaced-" +
                            std::to_string((seed + attempt * 7919u) % 1000000007u);
    Error e = between.renameInTarget(name, candidate);
    if (!e) {
      aside = candidate;
      return {};
    }
    // Nothing stands at the target: nothing to keep safe.
    if (e.isNotFound()) return {};
    // The candidate name is taken: try another. Any other failure means the
    // old item cannot be moved, so the move itself could not succeed either.
    if (!isTaken(e)) return e;
  }
  return Error::make(target + ": no free name to set the old item aside");
}

}  // namespace

Error DoMoveFile(std::string_view pathFrom, std::string_view pathTo, const TraceFn& trace) {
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
  // Both folders are held from here on: every step below acts in them, by
  // one name, whatever happens to their paths meanwhile.
  MoveBetween between;
  if (Error e = between.open(sourceFolderOf(from, name), folder)) return e;
  std::string aside;
  if (Error e = setAside(between, name, target, aside)) return e;

  Error moved = between.moveIn(name, name);
  if (aside.empty()) return moved;

  if (moved) {
    if (Error back = between.renameInTarget(aside, name); back && trace) {
      trace("the replaced item stays at " + folder + aside + ": " + back.text());
    }
    return moved;
  }
  if (Error gone = between.removeInTarget(aside); gone && trace) {
    trace("the replaced item could not be removed from " + folder + aside + ": " + gone.text());
  }
  return {};
}

}  // namespace zq
