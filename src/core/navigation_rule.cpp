/*
 * Decides what the window may show by comparing origins. A navigation is judged by topNavigation
 * and an arrived document by documentMayStay; for the top level both go through mayShowAtTop, so
 * the two answers agree for the same URL.
 */
#include "core/navigation_rule.h"

#include <utility>

#include "core/ascii.h"
#include "core/origin.h"

namespace zq {
namespace {

bool isEmptyDocument(std::string_view url) { return ascii::equalsNoCase(url, "about:blank"); }

bool isWebAddress(std::string_view url) {
  return ascii::startsWithNoCase(url, "http://") || ascii::startsWithNoCase(url, "https://");
}

}  // namespace

NavigationRule::NavigationRule(std::string startUrl, std::vector<std::string> extraOrigins)
    : startUrl_(std::move(startUrl)), extraOrigins_(std::move(extraOrigins)) {}

bool NavigationRule::mayShowAtTop(std::string_view url) const {
  // The empty document needs its own test because sameOrigin refuses a URL without an authority.
  if (isEmptyDocument(url) || sameOrigin(startUrl_, url)) return true;
  for (const std::string& origin : extraOrigins_) {
    if (sameOrigin(origin, url)) return true;
  }
  return false;
}

NavigationRule::Top NavigationRule::topNavigation(std::string_view url) const {
  if (mayShowAtTop(url)) return Top::load;
  return isWebAddress(url) ? Top::openInBrowser : Top::cancel;
}

bool NavigationRule::documentMayStay(std::string_view url, bool topLevel,
                                     bool framesOfStartOriginOnly) const {
  if (topLevel) return mayShowAtTop(url);
  if (!framesOfStartOriginOnly) return true;
  // The further origins do not count for frames.
  return isEmptyDocument(url) || sameOrigin(startUrl_, url);
}

std::vector<std::string> NavigationRule::splitOrigins(std::string_view text) {
  std::vector<std::string> origins;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find(' ', at);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    // A run of blanks yields no empty entry: two blanks between a and b still give just a and b.
    if (stop > at) origins.emplace_back(text.substr(at, stop - at));
    at = stop + 1;
  }
  return origins;
}

}  // namespace zq
