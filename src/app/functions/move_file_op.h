#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace zq {

using TraceFn = std::function<void(std::string_view text)>;

// Moves the file or folder `pathFrom` into the folder `pathTo`, replacing
// what stands there under the same name. The destination folder is `pathTo`
// with "/" appended (unless it ends in "/"), created with its parents when
// missing; the target is that folder followed directly by the source's last
// element, and is traced as formed just before the move.
//
// Refused without removing anything: an empty `pathTo`, a path holding a
// NUL, a source name of ".", ".." or a bare separator, and a target that is
// the source, holds it or lies inside it. An item that stood at the target is
// set aside under a unique name in the same folder while the move runs: it is
// removed after a move that worked and put back after one that failed. A file
// that goes to another volume is copied to a staged name beside the target,
// flushed, and renamed into place before its source is removed. Each such
// step is written down in the journal of `appFolder` (WorkJournal) before
// it begins, so that a start after a kill finishes or undoes it.
Error DoMoveFile(std::string_view pathFrom, std::string_view pathTo, const std::string& appFolder,
                 const TraceFn& trace);

}  // namespace zq
