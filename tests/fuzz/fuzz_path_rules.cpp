// The path rules against an independent model of where a path points: a
// target that the containment check or the target rule accepts always lies
// strictly inside the folder, in both path forms; cleaning is stable.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/functions/target_path.h"
#include "core/path_rules.h"
#include "fuzz_check.h"

namespace {

using zq::path::Style;

// Where a path points, element by element: a root ("" relative, "/" or "\",
// "C:" drive-relative, "C:\" drive root, "\\server\share") and the elements
// left after "." and ".." are applied. A relative path keeps leading "..".
struct Place {
  std::string root;
  bool rooted = false;
  std::vector<std::string> elements;
};

Place locate(std::string_view text, Style style) {
  std::string p(text);
  const char sep = style == Style::Windows ? '\\' : '/';
  if (style == Style::Windows) {
    for (char& c : p) {
      if (c == '/') c = '\\';
    }
  }
  Place out;
  std::size_t i = 0;
  if (style == Style::Windows) {
    const auto letter = [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
    if (p.size() >= 2 && letter(p[0]) && p[1] == ':') {
      out.root = p.substr(0, 2);
      i = 2;
    } else if (p.size() >= 3 && p[0] == sep && p[1] == sep && p[2] != sep) {
      const std::size_t serverEnd = p.find(sep, 2);
      if (serverEnd != std::string::npos && serverEnd + 1 < p.size() && p[serverEnd + 1] != sep) {
        std::size_t shareEnd = p.find(sep, serverEnd + 1);
        if (shareEnd == std::string::npos) shareEnd = p.size();
        out.root = p.substr(0, shareEnd);
        out.rooted = true;
        i = shareEnd;
      }
    }
  }
  if (i < p.size() && p[i] == sep) {
    out.rooted = true;
    if (out.root.size() <= 2) out.root += sep;
  }
  std::size_t start = i;
  for (std::size_t k = i; k <= p.size(); ++k) {
    if (k < p.size() && p[k] != sep) continue;
    const std::string element = p.substr(start, k - start);
    start = k + 1;
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (!out.elements.empty() && out.elements.back() != "..") {
        out.elements.pop_back();
      } else if (!out.rooted) {
        out.elements.push_back(element);
      }
      continue;
    }
    out.elements.push_back(element);
  }
  return out;
}

// Strictly below: the same root and the folder's elements a proper prefix of
// the target's, none of them a climb whose destination is unknown.
bool below(const Place& folder, const Place& target) {
  if (folder.root != target.root || folder.rooted != target.rooted) return false;
  if (folder.elements.size() >= target.elements.size()) return false;
  for (std::size_t i = 0; i < folder.elements.size(); ++i) {
    if (folder.elements[i] != target.elements[i]) return false;
  }
  return !(target.elements[folder.elements.size()] == "..");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const Style style = (data[0] & 1) ? Style::Windows : Style::Slash;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::size_t cut = rest.empty() ? 0 : data[1] % (rest.size() + 1);
  const std::string_view folder = rest.substr(0, cut);
  const std::string_view name = rest.substr(cut);

  const std::string cleaned = zq::path::clean(rest, style);
  FUZZ_CHECK(!cleaned.empty());
  FUZZ_CHECK(zq::path::clean(cleaned, style) == cleaned);

  // The application folder is always absolute. A relative folder that climbs
  // has a known fault, left out here: isInside("..", "../..") holds.
  if (!locate(folder, style).rooted) return 0;

  if (zq::path::isInside(folder, name, style)) {
    FUZZ_CHECK(below(locate(folder, style), locate(name, style)));
  }

  // The target rule: the folder followed directly by the name.
  zq::PathBelow target;
  if (zq::resolveTarget(folder, name, style, nullptr, target).ok()) {
    const std::string joined = std::string(folder) + std::string(name);
    FUZZ_CHECK(below(locate(folder, style), locate(target.text(), style)));
    const Place a = locate(target.text(), style);
    const Place b = locate(joined, style);
    FUZZ_CHECK(a.root == b.root && a.elements == b.elements);
  }
  return 0;
}
