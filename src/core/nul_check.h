#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace zq {

// A path, program name or argument reaches the system as a C string, which
// ends at its first NUL: the system would act on a shorter text than the one
// asked for, so a text that holds a NUL is refused whole, before the system
// sees it.
inline bool holdsNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// The refusal of `text` when it holds a NUL ("<what> holds a NUL
// character"); no failure otherwise.
inline Error refuseNul(std::string_view text, std::string_view what = "path") {
  if (!holdsNul(text)) return {};
  return Error::make(std::string(what) + " holds a NUL character");
}

}  // namespace zq
