#include "core/path_rules.h"

#include <algorithm>

namespace zq::path {

namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Length of the leading volume name: "C:" or "\\server\share" (either
// separator). A doubled separator without both a server and a share name is
// no volume; it is then an ordinary rooted path.
std::size_t volumeLength(std::string_view p, Style style) {
  if (style != Style::Windows) return 0;
  if (p.size() >= 2 && isLetter(p[0]) && p[1] == ':') return 2;
  if (p.size() < 5 || !isSeparator(p[0], style) || !isSeparator(p[1], style) ||
      isSeparator(p[2], style)) {
    return 0;
  }
  std::size_t i = 3;
  while (i < p.size() && !isSeparator(p[i], style)) ++i;
  if (i + 1 >= p.size() || isSeparator(p[i + 1], style)) return 0;  // no share name
  ++i;
  while (i < p.size() && !isSeparator(p[i], style)) ++i;
  return i;
}

bool isUnc(std::string_view volume) { return volume.size() > 2; }

// The volume as it is written in results: "C:" unchanged, a share name with
// "\" for every separator.
std::string writtenVolume(std::string_view volume, Style style) {
  std::string out(volume);
  if (isUnc(volume)) {
    for (char& c : out) {
      if (isSeparator(c, style)) c = separator(style);
    }
  }
  return out;
}

}  // namespace

char separator(Style style) { return style == Style::Windows ? '\\' : '/'; }

bool isSeparator(char c, Style style) { return c == '/' || (style == Style::Windows && c == '\\'); }

std::string_view extension(std::string_view p, Style style) {
  for (std::size_t i = p.size(); i > 0; --i) {
    char c = p[i - 1];
    if (isSeparator(c, style)) break;
    if (c == '.') return p.substr(i - 1);
  }
  return {};
}

std::string clean(std::string_view p, Style style) {
  const std::size_t volLen = volumeLength(p, style);
  const std::string volume = writtenVolume(p.substr(0, volLen), style);
  std::string_view rest = p.substr(volLen);
  const char sep = separator(style);

  // A share name alone is already its own root.
  if (rest.empty() && isUnc(volume)) return volume;

  const bool rooted = !rest.empty() && isSeparator(rest[0], style);
  // The kept elements are written straight into the result: a ".." takes
  // the element before it off its end. Only leading ".."s stay, so the
  // last kept element is a ".." exactly when all of them are.
  std::string out;
  out.reserve(volume.size() + rest.size() + 3);
  out += volume;
  if (rooted) out += sep;
  const std::size_t start = out.size();
  std::size_t kept = 0;    // elements written
  std::size_t upward = 0;  // of which leading ".."s
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && isSeparator(rest[i], style)) ++i;
    const std::size_t from = i;
    while (i < rest.size() && !isSeparator(rest[i], style)) ++i;
    const std::string_view element = rest.substr(from, i - from);
    if (element.empty() || element == ".") continue;
    if (element == ".." && kept > upward) {
      --kept;
      out.resize(kept == 0 ? start : out.rfind(sep));
      continue;
    }
    if (element == "..") {
      if (rooted) continue;
      ++upward;
    }
    if (kept > 0) out += sep;
    out += element;
    ++kept;
  }
  if (out.size() == volume.size()) out += '.';
  // A relative path whose first element looks like a volume ("a\..\C:\x")
  // must not turn into a path on that volume: it stays relative.
  if (volLen == 0 && !rooted && volumeLength(out, style) != 0) out.insert(0, {'.', sep});
  return out;
}

std::string join(const std::vector<std::string_view>& elements, Style style) {
  std::size_t first = 0;
  while (first < elements.size() && elements[first].empty()) ++first;
  if (first == elements.size()) return {};
  std::string joined;
  for (std::size_t k = first; k < elements.size(); ++k) {
    if (k > first) joined += separator(style);
    joined += elements[k];
  }
  return clean(joined, style);
}

std::vector<std::string_view> split(std::string_view p, char sep) {
  std::vector<std::string_view> pieces;
  pieces.reserve(1 + static_cast<std::size_t>(std::count(p.begin(), p.end(), sep)));
  std::size_t start = 0;
  for (std::size_t i = 0; i <= p.size(); ++i) {
    if (i == p.size() || p[i] == sep) {
      pieces.push_back(p.substr(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
}

std::string base(std::string_view p, Style style) {
  if (p.empty()) return ".";
  while (!p.empty() && isSeparator(p.back(), style)) p.remove_suffix(1);
  p.remove_prefix(volumeLength(p, style));
  if (p.empty()) return std::string(1, separator(style));
  std::size_t i = p.size();
  while (i > 0 && !isSeparator(p[i - 1], style)) --i;
  return std::string(p.substr(i));
}

bool isInside(std::string_view folder, std::string_view target, Style style) {
  std::string prefix = clean(folder, style);
  if (prefix == ".") return false;
  // A root ("\", "C:\", "/") already ends in its separator.
  if (!isSeparator(prefix.back(), style)) prefix += separator(style);
  const std::string cleaned = clean(target, style);
  // Only a path on the folder's own volume can lie inside it ("\" holds no share).
  if (volumeLength(cleaned, style) != volumeLength(prefix, style)) return false;
  return cleaned.size() > prefix.size() && cleaned.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace zq::path
