/*
 * Works out where a package entry lands below the application folder. placeEntry turns the entry's
 * name into a relative path, records the steps as traces and lets placeBelow decide whether it
 * stays inside. The other functions work on path text alone: they name the package, compare a
 * target with the archive and find a parent.
 */
#include "core/unzip_naming.h"

#include <algorithm>

namespace zq::unzip {

namespace {

// Works in one pass and does not rescan what closes up: removing "demo/" from "mydemo/x" gives
// "myx". `what` must not be empty, or the search would never advance.
std::string removeAll(std::string_view text, std::string_view what) {
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(what, from)) != std::string_view::npos;
       from = at + what.size()) {
    out.append(text.substr(from, at - from));
  }
  out.append(text.substr(from));
  return out;
}

std::string folded(std::string_view p, path::Style style) {
  std::string s = path::clean(p, style);
  if (style == path::Style::Windows) {
    std::transform(s.begin(), s.end(), s.begin(), [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
  }
  return s;
}

}  // namespace

std::string packageName(std::string_view filename, path::Style style) {
  const std::string_view ext = path::extension(filename, style);
  return std::string(filename.substr(0, filename.size() - ext.size()));
}

Placement placeEntry(std::string_view appFolder, std::string_view plugName, std::string_view name,
                     path::Style style, const FullPathFn& fullPath) {
  Placement p;
  if (name.find(kAtMarker) == std::string_view::npos) {
    // "demo/" is removed as plain text, wherever it stands.
    const std::string stripped = removeAll(name, "demo/");
    p.relative = path::join({plugName, stripped}, style);
  } else {
    const std::vector<std::string_view> pieces = path::split(name, '/');
    std::string listed = "[";
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (i > 0) listed += ' ';
      listed.append(pieces[i]);
    }
    listed += ']';
    p.traces.push_back(std::move(listed));
    // split gives at least one piece, so begin() + 1 is valid. A name without "/" leaves nothing,
    // and placeBelow then refuses the empty path as the folder itself.
    const std::vector<std::string_view> rest(pieces.begin() + 1, pieces.end());
    p.relative = path::join(rest, path::Style::Slash);
    p.traces.push_back(p.relative);
  }
  p.target = path::join({appFolder, p.relative}, style);
  p.traces.push_back(p.target);
  BelowRules rules;
  rules.style = style;
  rules.kind = NameKind::Entry;
  rules.fullPath = fullPath;
  p.inside = !placeBelow(appFolder, p.relative, rules, p.below);
  return p;
}

bool holdsPath(std::string_view target, std::string_view archive, path::Style style) {
  std::string t = folded(target, style);
  const std::string a = folded(archive, style);
  if (t == a) return true;
  // The added separator keeps "/app" from holding "/apple.zip", while "/app/x.zip" still counts.
  if (t.empty() || !path::isSeparator(t.back(), style)) t += path::separator(style);
  return a.size() > t.size() && a.compare(0, t.size(), t) == 0;
}

std::string parentOf(std::string_view cleanedPath, path::Style style) {
  for (std::size_t i = cleanedPath.size(); i-- > 0;) {
    if (path::isSeparator(cleanedPath[i], style)) {
      // For "/a" the separator at index 0 is itself the parent, so one byte is kept instead of
      // none.
      return std::string(cleanedPath.substr(0, i == 0 ? 1 : i));
    }
  }
  return ".";
}

}  // namespace zq::unzip
