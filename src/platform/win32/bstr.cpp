/*
 * Frees a BSTR; the assertion stops the build if the header's spelling of it differs.
 */
#include "platform/win32/bstr.h"

#include <windows.h>

#include <oleauto.h>

#include <type_traits>

namespace zq::win32 {

static_assert(std::is_same_v<BstrTraits::Value, BSTR>);

void BstrTraits::close(Value text) { SysFreeString(text); }

}  // namespace zq::win32
