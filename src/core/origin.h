#pragma once

#include <string_view>

namespace zq {

// Whether a document at `documentUrl` may use the bridge of a window started
// on `startUrl`. For a URL with an authority (http, https and the like): the
// same scheme and host without letter case and the same port, with 80 and
// 443 filled in for http and https; the path does not matter. For a file:
// start URL: the document must be that same file (query and fragment aside).
// A URL that is empty, malformed, carries user information, or has no
// authority (about:blank, data:, blob:, javascript:) never matches.
bool sameOrigin(std::string_view startUrl, std::string_view documentUrl);

}  // namespace zq
