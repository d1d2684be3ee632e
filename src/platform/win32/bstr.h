#pragma once

#include "platform/unique_handle.h"

namespace zq::win32 {

// A system string (BSTR, spelled here without <windows.h> as wchar_t*) that
// the host owns and frees with SysFreeString.
struct BstrTraits {
  using Value = wchar_t*;
  static Value invalid() { return nullptr; }
  static void close(Value text);
};
using Bstr = platform::UniqueHandle<BstrTraits>;

}  // namespace zq::win32
