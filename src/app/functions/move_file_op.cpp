#include "app/functions/move_file_op.h"

#include <chrono>
#include <string>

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

// Moves whatever stands at `target` to a free name beside it. `aside` is left
// empty when nothing stood there.
Error setAside(const std::string& folder, const std::string& name, const std::string& target,
               std::string& aside) {
  aside.clear();
  const auto seed =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    // A shortened name keeps the candidate within the system's name length.
    std::string candidate = folder + "." + name.substr(0, 100) + ".replaced-" +
                            std::to_string((seed + attempt * 7919u) % 1000000007u);
    Error e = moveFile(target, candidate);
    if (!e) {
      aside = candidate;
      return {};
    }
    if (e.isNotFound()) {
      // Nothing stands at the target, or the candidate's folder is missing;
      // either way there is nothing to keep safe.
      Error probe = platform::queryAttributes(target);
      if (probe.isNotFound()) return {};
      return e;
    }
    // The candidate name is taken: try another. Any other failure means the
    // old item cannot be moved, so the move itself could not succeed either.
    Error probe = platform::queryAttributes(candidate);
    if (probe) return e;
  }
  return Error::make(target + ": no free name to set the old item aside");
}

}  // namespace

Error DoMoveFile(std::string_view pathFrom, std::string_view pathTo, const TraceFn& trace) {
  const std::string from(pathFrom);
  const std::string name = path::base(from, kStyle);
  if (pathTo.empty()) return Error::make("no destination folder");
  if (from.find('\0') != std::string::npos || pathTo.find('\0') != std::string_view::npos) {
    return Error::make("path holds a NUL character");
  }

  std::string folder(pathTo);
  if (folder.back() != '/') folder += '/';
  if (platform::queryAttributes(folder).isNotFound()) {
    // A failure shows when the move fails on the missing folder.
    platform::makeFolders(folder, 0700);
  }

  const std::string target = folder + name;
  if (isRefusedName(name)) return Error::make(from + ": no name to move");
  if (Error e = checkOverlap(from, target)) return e;

  if (trace) trace(target);
  std::string aside;
  if (Error e = setAside(folder, name, target, aside)) return e;

  Error moved = moveFile(from, target);
  if (aside.empty()) return moved;

  if (moved) {
    if (Error back = moveFile(aside, target); back && trace) {
      trace("the replaced item stays at " + aside + ": " + back.text());
    }
    return moved;
  }
  if (Error gone = platform::removeAll(aside); gone && trace) {
    trace("the replaced item could not be removed from " + aside + ": " + gone.text());
  }
  return {};
}

}  // namespace zq
