#pragma once

#include <string_view>

namespace zq {

// True for an absolute http:, https: or mailto: address (the scheme without
// regard to letter case) free of control characters: the only texts handed
// to the system's address handler, which would also run programs and open
// files for other kinds of text.
bool isOpenableAddress(std::string_view url);

}  // namespace zq
