#pragma once

#include <string>
#include <string_view>
#include <vector>

// Lexical path rules, as pure functions of text. Nothing here asks the file
// system.
namespace zq::path {

// Windows: "\" and "/" both separate, results use "\", a leading volume name
// is kept: "C:" unchanged, "\\server\share" (either separator) written with
// "\" and treated as a root that ".." never climbs above; a doubled separator
// without both a server and a share name is an ordinary rooted path.
// Slash: "/" alone separates and is written; there are no volumes.
enum class Style { Windows, Slash };

#ifdef _WIN32
inline constexpr Style kPlatform = Style::Windows;
#else
inline constexpr Style kPlatform = Style::Slash;
#endif

char separator(Style style);
bool isSeparator(char c, Style style);

// The text from the last "." of the last element to the end, or empty.
std::string_view extension(std::string_view p, Style style);

// Lexical cleaning: runs of separators become one, "." elements drop out,
// ".." removes the element before it (dropped at the root of a rooted path,
// kept at the start of a relative one), no trailing separator, "" becomes ".".
std::string clean(std::string_view p, Style style);

// Leading empty elements are skipped; nothing left gives ""; otherwise the
// elements joined with the separator, then cleaned.
std::string join(const std::vector<std::string_view>& elements, Style style);

// Splits at `sep`, keeping empty pieces.
std::vector<std::string_view> split(std::string_view p, char sep);

// The last element of `p`: trailing separators ignored, a leading volume name
// ignored; "" gives "."; only separators (or a volume alone) give the
// separator itself.
std::string base(std::string_view p, Style style);

// True when `target` (cleaned) begins with the cleaned `folder` followed by
// the separator, compared byte for byte. An empty or "." folder holds nothing;
// a root ("\", "C:\", "/") already ends in its separator, so it holds every
// longer rooted path on it. A folder never holds itself.
bool isInside(std::string_view folder, std::string_view target, Style style);

}  // namespace zq::path
