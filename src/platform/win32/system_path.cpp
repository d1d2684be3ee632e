/*
 * Converts a path only when wantsExtendedForm asks for it, resolving it to a full path first; the
 * UTF-8 overload widens and takes the same route.
 */
#include "platform/win32/system_path.h"

#include "core/long_path.h"
#include "platform/win32/full_path.h"
#include "platform/win32/wide.h"

namespace zq::win32 {

std::wstring systemPath(std::wstring path) {
  if (!longpath::wantsExtendedForm(path)) return path;
  std::wstring full;
  if (Error e = fullPath(path, full, {})) return path;  // the call itself then fails as before
  return longpath::extendedForm(full);
}

std::wstring systemPath(std::string_view utf8Path) { return systemPath(widen(utf8Path)); }

}  // namespace zq::win32
