#pragma once

#include <string_view>

namespace zq {

// Whether a start URL may be built into the host. Its documents get the
// bridge, and through it the account's files, so the document must come
// from a source nobody on the network can replace: https with a host, a
// file: URL, or, in a `development` build only, plain http to a loopback
// host (localhost, 127.0.0.0/8, [::1]). A release build never takes a
// loopback address: any program of the user may listen on that port before
// the host starts, and would get the bridge. The scheme's and the host's letter case do not
// matter; user information and any byte outside printable ASCII (blanks, control
// characters, raw non-ASCII: a URL carries those percent-escaped) are
// refused.
// cmake/start_url_rule.cmake applies the same rule at configure time.
bool isAllowedStartUrl(std::string_view url, bool development);

}  // namespace zq
