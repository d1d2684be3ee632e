#pragma once

#include <string>
#include <string_view>

#include "core/text_buffer.h"

// String literals of the page's script language.
namespace zq {

// Appends `text` to `out` as a literal enclosed in `quote` (' or ") whose value
// is exactly the text: the backslash, the quote, every character below the
// space and U+2028/U+2029 are escaped; each byte outside a valid UTF-8
// sequence becomes U+FFFD; everything else stands unchanged.
void appendJsLiteral(std::string& out, std::string_view text, char quote);
void appendJsLiteral(TextBuffer& out, std::string_view text, char quote);

}  // namespace zq
