/*
 * Decides from the text alone whether a URL may serve as the start page. The bytes are checked
 * first, then the scheme picks the rule: file needs a path, https an acceptable authority, http
 * also a development build and a loopback host. The host reaches the loopback check in lower case
 * and without its port.
 */
#include "core/start_url.h"
#include "core/ascii.h"

#include <string>

namespace zq {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One decimal part of a dotted IPv4 address: 1 to 3 digits, at most 255.
bool isOctet(std::string_view part) {
  // At most three digits keep the value within 999, so the sum below cannot overflow.
  if (part.empty() || part.size() > 3) return false;
  int value = 0;
  for (char c : part) {
    if (!isDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  return value <= 255;
}

bool isLoopbackHost(std::string_view host) {
  if (host == "localhost" || host == "[::1]") return true;
  if (host.substr(0, 4) != "127.") return false;
  std::string_view rest = host.substr(4);
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = rest.find('.');
    const bool last = i == 2;
    // The third part must be the last and the first two must not: "127.1" fails in the first
    // round, since no dot follows its 1.
    if (last != (dot == std::string_view::npos)) return false;
    if (!isOctet(rest.substr(0, dot))) return false;
    rest = last ? std::string_view() : rest.substr(dot + 1);
  }
  return true;
}

// The host of "//authority..." after the scheme, or nothing when the
// authority is missing, empty, carries user information or a bad port.
bool authorityHost(std::string_view afterScheme, std::string& host) {
  if (afterScheme.substr(0, 2) != "//") return false;
  afterScheme.remove_prefix(2);
  const std::string_view authority = afterScheme.substr(0, afterScheme.find_first_of("/?#"));
  if (authority.find_first_of("@\\") != std::string_view::npos) return false;
  std::string_view hostText = authority;
  const std::size_t bracket = authority.rfind(']');
  // Starting at the closing bracket skips the colons of an IPv6 literal: in "[::1]:8080" the
  // search begins at index 4 and finds the port's colon at 5.
  const std::size_t colon = authority.find(':', bracket == std::string_view::npos ? 0 : bracket);
  if (colon != std::string_view::npos) {
    hostText = authority.substr(0, colon);
    for (char c : authority.substr(colon + 1)) {
      if (!isDigit(c)) return false;
    }
  }
  host = ascii::lower(hostText);
  if (!host.empty() && host.front() == '[') {
    // An IPv6 literal, kept with its brackets.
    if (host.size() < 3 || host.back() != ']') return false;
    for (char c : std::string_view(host).substr(1, host.size() - 2)) {
      if (!(isDigit(c) || (c >= 'a' && c <= 'f') || c == ':' || c == '.')) return false;
    }
    return true;
  }
  return !host.empty() && host.find_first_of("[]") == std::string::npos;
}

}  // namespace

bool isAllowedStartUrl(std::string_view url, bool development) {
  for (char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F) return false;
  }
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string scheme = ascii::lower(url.substr(0, colon));
  const std::string_view rest = url.substr(colon + 1);
  if (scheme == "file") {
    // file:///path or file://host/path; a file URL names a file.
    if (rest.substr(0, 2) != "//") return false;
    const std::size_t slash = rest.find('/', 2);
    return slash != std::string_view::npos && slash + 1 < rest.size();
  }
  std::string host;
  if (scheme == "https") return authorityHost(rest, host);
  if (scheme == "http") return development && authorityHost(rest, host) && isLoopbackHost(host);
  return false;
}

}  // namespace zq
