#pragma once

#include <string>
#include <string_view>

namespace zq::utf {

// True when every byte belongs to a valid UTF-8 sequence.
bool isValid(std::string_view text);

// `text` up to its first NUL.
std::string_view beforeNul(std::string_view text);

// Two repairs make text valid UTF-8, for two kinds of text. Valid UTF-8
// comes back unchanged from both; they differ only on the three-byte forms
// of surrogates (ED A0-BF xx), which UTF-8 forbids.
//
// Bytes that should be UTF-8 (a file's content, an archive's entry names, a
// script the host evaluates): each byte outside a valid sequence becomes
// U+FFFD, an encoded surrogate being three such bytes. This is the count that
// the record's JSON form, the script literals and the Win32 texts (the system's own UTF-8
// conversion) give the same bytes, so a name is the same text wherever it shows.
std::string repaired(std::string_view text);
// The same, without a copy when the text is valid already: gives `text`
// itself then, else the repaired text held in `spare`.
std::string_view repaired(std::string_view text, std::string& spare);

// A page's string as a script engine hands it over (its "surrogate form"):
// it keeps UTF-16 semantics, so a character above U+FFFF may come as two
// three-byte surrogate sequences and a lone surrogate is one bad UTF-16 unit.
// Real UTF-8 to that form:
std::string toSurrogateForm(std::string_view utf8);
// And back, the repair for a page's strings: surrogate pairs join into 4-byte
// sequences; a lone surrogate becomes one U+FFFD, as a browser's own UTF-8
// conversion does; every other invalid byte becomes U+FFFD.
std::string fromSurrogateForm(std::string_view text);
// The same, without a copy when the text is valid UTF-8 already: gives
// `text` itself then, else the converted text held in `spare`.
std::string_view fromSurrogateForm(std::string_view text, std::string& spare);

}  // namespace zq::utf
