#pragma once

#include <string>
#include <string_view>

namespace zq::utf {

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string fromUtf16(std::u16string_view text);

// UTF-8 to UTF-16; each byte outside a valid sequence becomes U+FFFD.
std::u16string toUtf16(std::string_view text);

// True when every byte belongs to a valid UTF-8 sequence.
bool isValid(std::string_view text);

// `text` up to its first NUL.
std::string_view beforeNul(std::string_view text);

// The script engine's internal form keeps UTF-16 semantics: characters above
// U+FFFF are two 3-byte surrogate sequences. Real UTF-8 to that form:
std::string toSurrogateForm(std::string_view utf8);
// And back: surrogate pairs join into 4-byte sequences; a lone surrogate and
// every invalid byte become U+FFFD.
std::string fromSurrogateForm(std::string_view text);

}  // namespace zq::utf
