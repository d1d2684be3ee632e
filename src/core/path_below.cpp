#include "core/path_below.h"

#include "core/nul_check.h"

namespace zq {

namespace {

// The cleaned `target` below the cleaned `folder`, split into its elements.
// False when it is not strictly inside.
bool elementsBelow(const std::string& folder, const std::string& target, path::Style style,
                   std::vector<std::string>& elements) {
  elements.clear();
  if (!path::isInside(folder, target, style)) return false;
  std::size_t at = folder.size();
  while (at < target.size()) {
    while (at < target.size() && path::isSeparator(target[at], style)) ++at;
    const std::size_t from = at;
    while (at < target.size() && !path::isSeparator(target[at], style)) ++at;
    if (at > from) elements.emplace_back(target.substr(from, at - from));
  }
  return !elements.empty();
}

}  // namespace

Error PathBelow::child(std::string_view name, PathBelow& out) const {
  out = PathBelow();
  if (folder_.empty()) return Error::make("the folder is unknown");
  BelowRules rules;
  rules.style = style_;
  rules.kind = NameKind::Entry;
  PathBelow one;
  if (Error e = placeBelow(text_, name, rules, one)) return e;
  if (one.elements_.size() != 1 || one.elements_.front() != name) {
    return Error::make("not a plain name: " + std::string(name));
  }
  out = *this;
  out.elements_.push_back(std::move(one.elements_.front()));
  out.text_ = std::move(one.text_);
  out.namesFolder_ = false;
  return {};
}

PathBelow PathBelow::parent() const { return prefix(elements_.empty() ? 0 : elements_.size() - 1); }

PathBelow PathBelow::prefix(std::size_t count) const {
  PathBelow out = *this;
  if (count >= elements_.size()) return out;
  out.elements_.resize(count);
  out.text_ = folder_;
  for (const std::string& element : out.elements_) {
    if (!path::isSeparator(out.text_.back(), style_)) out.text_ += path::separator(style_);
    out.text_ += element;
  }
  out.namesFolder_ = false;
  return out;
}

Error placeBelow(std::string_view folder, std::string_view name, const BelowRules& rules,
                 PathBelow& out) {
  out = PathBelow();
  const path::Style style = rules.style;
  if (folder.empty()) return Error::make("the folder is unknown");
  // The system would read a path only up to a NUL, and no file name holds one.
  if (Error e = refuseNul(folder)) return e;
  if (Error e = refuseNul(name)) return e;

  std::string joined(folder);
  if (rules.kind == NameKind::Entry && !path::isSeparator(joined.back(), style)) {
    joined += path::separator(style);
  }
  joined.append(name);

  PathBelow p;
  p.style_ = style;
  p.namesFolder_ = !name.empty() && path::isSeparator(name.back(), style);
  p.folder_ = path::clean(folder, style);
  p.text_ = path::clean(joined, style);
  if (!elementsBelow(p.folder_, p.text_, style, p.elements_)) {
    return Error::make("outside the folder");
  }
  // The system's reading: Windows drops trailing dots and spaces, reads
  // device names as devices and prefixes as volumes.
  if (rules.fullPath) {
    std::string fullFolder, fullTarget;
    if (Error e = rules.fullPath(std::string(folder), fullFolder)) {
      return Error::make("folder: " + e.text());
    }
    if (Error e = rules.fullPath(joined, fullTarget)) return Error::make(e.text());
    std::vector<std::string> fullElements;
    if (!elementsBelow(path::clean(fullFolder, style), path::clean(fullTarget, style), style,
                       fullElements)) {
      return Error::make("outside the folder as the system reads it: " + fullTarget);
    }
    // A page's name is opened as the system reads it; an entry keeps the
    // name it carries, which the rule below holds to one the system keeps.
    if (rules.kind == NameKind::Page) {
      p.folder_ = path::clean(fullFolder, style);
      p.text_ = path::clean(fullTarget, style);
      p.elements_ = std::move(fullElements);
    }
  }
  if (style == path::Style::Windows) {
    for (const std::string& element : p.elements_) {
      if (element.find(':') != std::string::npos) {
        return Error::make("outside the folder: " + element + " names a stream or a device");
      }
      if (rules.kind == NameKind::Entry && (element.back() == ' ' || element.back() == '.')) {
        return Error::make("outside the folder: the system reads " + element + " as another name");
      }
    }
  }
  out = std::move(p);
  return {};
}

}  // namespace zq
