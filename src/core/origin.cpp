#include "core/origin.h"
#include "core/ascii.h"

#include <optional>
#include <string>
#include <vector>

namespace zq {
namespace {

struct Origin {
  std::string scheme;  // lower case
  std::string host;    // lower case; empty only for a local file
  long port = -1;      // -1 when the scheme has no default and none is given
  std::string path;    // file URLs only: the canonical path
};

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  c = ascii::lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Host characters that a browser reports as they are. A percent escape or a
// non-ASCII byte means a host that the browser would have rewritten, so it
// is refused rather than guessed at.
bool isHostChar(char c) {
  if (isAlpha(c) || isDigit(c)) return true;
  switch (c) {
    case '.':
    case '-':
    case '_':
    case '~':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
      return true;
    default:
      return false;
  }
}

bool parseHost(std::string_view text, std::string& host) {
  host.clear();
  if (!text.empty() && text.front() == '[') {
    // An IPv6 literal, kept with its brackets.
    if (text.size() < 3 || text.back() != ']') return false;
    for (char c : text.substr(1, text.size() - 2)) {
      if (!(hexValue(c) >= 0 || c == ':' || c == '.')) return false;
    }
  } else {
    for (char c : text) {
      if (!isHostChar(c)) return false;
    }
  }
  for (char c : text) host.push_back(ascii::lower(c));
  return true;
}

// Percent escapes are decoded except those that would change the path's
// structure or hide a control character, which stay as escapes in upper case;
// so two spellings of the same file compare equal.
bool decodePath(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '%') {
      out.push_back(c);
      continue;
    }
    if (i + 2 >= text.size()) return false;
    const int hi = hexValue(text[i + 1]);
    const int lo = hexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    const char decoded = static_cast<char>(hi * 16 + lo);
    const auto byte = static_cast<unsigned char>(decoded);
    if (decoded == '/' || decoded == '\\' || decoded == '%' || decoded == '?' || decoded == '#' ||
        byte < 0x20 || byte == 0x7F) {
      constexpr char kHex[] = "0123456789ABCDEF";
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 15]);
    } else {
      out.push_back(decoded);
    }
    i += 2;
  }
  return true;
}

// Removes "." and ".." segments from an absolute path.
std::string removeDotSegments(const std::string& path) {
  std::vector<std::string> segments;
  std::size_t start = 1;
  bool trailingSlash = false;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string segment = path.substr(start, slash - start);
    const bool last = slash == path.size();
    if (segment == ".") {
      trailingSlash = last;
    } else if (segment == "..") {
      // The drive of a Windows path is never climbed above.
      const bool drive = segments.size() == 1 && segments[0].size() == 2 &&
                         isAlpha(segments[0][0]) && segments[0][1] == ':';
      if (!segments.empty() && !drive) segments.pop_back();
      trailingSlash = last;
    } else {
      segments.push_back(std::move(segment));
      trailingSlash = false;
    }
    start = slash + 1;
  }
  std::string out;
  for (const std::string& s : segments) out.append("/").append(s);
  if (trailingSlash || out.empty()) out.push_back('/');
  return out;
}

std::optional<Origin> parse(std::string_view url) {
  for (char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return std::nullopt;
  }
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !isAlpha(url[0])) return std::nullopt;
  Origin origin;
  for (char c : url.substr(0, colon)) {
    if (!(isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.')) return std::nullopt;
    origin.scheme.push_back(ascii::lower(c));
  }
  std::string_view rest = url.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return std::nullopt;  // no authority: opaque origin
  rest.remove_prefix(2);

  const std::size_t authorityEnd = rest.find_first_of("/?#");
  const std::string_view authority = rest.substr(0, authorityEnd);
  const std::string_view tail =
      authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
  // User information could make a host look like another one; a space or a
  // backslash here means a URL that no browser reports.
  if (authority.find_first_of("@ \\") != std::string_view::npos) return std::nullopt;

  std::string_view hostText = authority;
  std::string_view portText;
  bool hasPort = false;
  const std::size_t bracket = authority.rfind(']');
  const std::size_t portColon =
      authority.find(':', bracket == std::string_view::npos ? 0 : bracket);
  if (portColon != std::string_view::npos) {
    hostText = authority.substr(0, portColon);
    portText = authority.substr(portColon + 1);
    hasPort = true;
  }
  if (!parseHost(hostText, origin.host)) return std::nullopt;

  if (origin.scheme == "http") origin.port = 80;
  if (origin.scheme == "https") origin.port = 443;
  if (hasPort && !portText.empty()) {
    long port = 0;
    for (char c : portText) {
      if (!isDigit(c)) return std::nullopt;
      port = port * 10 + (c - '0');
      if (port > 65535) return std::nullopt;
    }
    origin.port = port;
  }

  if (origin.scheme == "file") {
    if (hasPort) return std::nullopt;
    if (origin.host == "localhost") origin.host.clear();
    std::string_view path = tail.substr(0, tail.find_first_of("?#"));
    if (path.empty() || path.find('\\') != std::string_view::npos) return std::nullopt;
    std::string decoded;
    if (!decodePath(path, decoded)) return std::nullopt;
    origin.path = removeDotSegments(decoded);
    // A drive letter does not depend on its letter case.
    if (origin.path.size() >= 3 && isAlpha(origin.path[1]) && origin.path[2] == ':') {
      origin.path[1] = ascii::lower(origin.path[1]);
    }
    if (origin.path.back() == '/') return std::nullopt;  // a folder is not a document
  } else if (origin.host.empty()) {
    return std::nullopt;
  }
  return origin;
}

}  // namespace

bool sameOrigin(std::string_view startUrl, std::string_view documentUrl) {
  const std::optional<Origin> start = parse(startUrl);
  const std::optional<Origin> document = parse(documentUrl);
  if (!start || !document) return false;
  if (start->scheme != document->scheme || start->host != document->host) return false;
  if (start->scheme == "file") return start->path == document->path;
  return start->port == document->port;
}

}  // namespace zq
