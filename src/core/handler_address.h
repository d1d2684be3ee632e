#pragma once

#include <string>
#include <string_view>

namespace zq {

// `url` as the Windows address handler must receive it: its starter passes
// the rest of its command line on unsplit, so any quoting would become part
// of the address. Spaces, double quotes and control characters are
// percent-encoded (the same address to the handler), which leaves nothing
// that the command line's quoting rules would quote or escape; every other
// byte, backslashes and existing escapes included, stays as it is.
std::string addressForHandler(std::string_view url);

}  // namespace zq
