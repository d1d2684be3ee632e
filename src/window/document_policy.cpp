/*
 * Decides whether a navigation loads, goes to the user's browser or is cancelled. The destination
 * picks the branch; the address, the asking document and the frame mode then settle it. New
 * windows and addresses the window may not show end in one hand-off check, the only step here that
 * changes state: it draws on the rate limit, so asking twice about one navigation can count twice.
 */
#include "window/document_policy.h"

#include <utility>

#include "core/ascii.h"
#include "core/openable_address.h"
#include "core/origin.h"

namespace zq {
namespace {

bool isEmptyDocument(std::string_view url) { return ascii::equalsNoCase(url, "about:blank"); }

}  // namespace

// startUrl_ is declared before rule_, so it copies the argument before rule_ moves it away; that
// member order must stay.
DocumentPolicy::DocumentPolicy(std::string startUrl, std::vector<std::string> extraOrigins,
                               Frames frames)
    : startUrl_(startUrl), rule_(std::move(startUrl), std::move(extraOrigins)), frames_(frames) {}

bool DocumentPolicy::isStartDocument(std::string_view url) const {
  return sameOrigin(startUrl_, url);
}

bool DocumentPolicy::engineShows(std::string_view url) {
  for (std::string_view scheme : {"http:", "https:", "file:", "data:", "blob:"}) {
    if (ascii::startsWithNoCase(url, scheme)) return true;
  }
  return isEmptyDocument(url) || ascii::equalsNoCase(url, "about:srcdoc");
}

std::string DocumentPolicy::withoutUserInfo(std::string_view url) {
  const std::size_t slashes = url.find("://");
  if (slashes == std::string_view::npos) return std::string(url);
  const std::size_t start = slashes + 3;
  const std::size_t end = url.find_first_of("/?#\\", start);
  const std::string_view authority =
      url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  std::string out(url.substr(0, start));
  out.append(url.substr(start + at + 1));
  return out;
}

DocumentPolicy::Decision DocumentPolicy::handOffOrCancel(const NavigationRequest& request,
                                                         Clock::time_point now) {
  std::string address = withoutUserInfo(request.url);
  // The rate limit comes last, so a request refused for another reason uses up none of it. The
  // address is checked as it will be handed over, already without user information.
  if (!request.userGesture || !isStartDocument(request.caller) || !isOpenableAddress(address) ||
      !handOffs_.allow(now)) {
    return {};
  }
  return {Verdict::handOff, std::move(address)};
}

DocumentPolicy::Decision DocumentPolicy::navigation(const NavigationRequest& request,
                                                    Clock::time_point now) {
  const std::string_view url = request.url;
  switch (request.destination) {
    case Destination::newWindow:
      return handOffOrCancel(request, now);
    case Destination::top:
      if (isEmptyDocument(url)) {
        // A frame that empties the window would take the start page away.
        if (request.byWindow || isStartDocument(request.caller)) return {Verdict::load, {}};
        return {};
      }
      if (engineShows(url) && rule_.topNavigation(url) == NavigationRule::Top::load) {
        return {Verdict::load, {}};
      }
      return handOffOrCancel(request, now);
    case Destination::topOrFrame:
      // The empty document asks for no server, so nothing else sees it
      // coming: only the start origin's documents and the window load it.
      if (isEmptyDocument(url)) {
        if (request.byWindow || isStartDocument(request.caller)) return {Verdict::load, {}};
        return {};
      }
      // Whether the top level may show it is decided when its own load
      // starts; a frame may load any web document here.
      if (engineShows(url) && frames_ == Frames::anyOrigin) return {Verdict::load, {}};
      if (!engineShows(url)) return handOffOrCancel(request, now);
      // Only a showable, non-empty document under startOriginOnly gets here, so the frame rule
      // loads it just when it is of the start origin.
      [[fallthrough]];
    case Destination::frame:
      return frameMayLoad(url) ? Decision{Verdict::load, {}} : Decision{};
  }
  return {};
}

bool DocumentPolicy::frameMayLoad(std::string_view url) const {
  if (!engineShows(url)) return false;
  return frames_ == Frames::anyOrigin || isEmptyDocument(url) || isStartDocument(url);
}

bool DocumentPolicy::documentMayStay(std::string_view url, bool topLevel) const {
  return rule_.documentMayStay(url, topLevel, frames_ == Frames::startOriginOnly);
}

}  // namespace zq
