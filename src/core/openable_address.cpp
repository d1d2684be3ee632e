#include "core/openable_address.h"

namespace zq {

namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool isOpenableAddress(std::string_view url) {
  for (char c : url) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  for (std::string_view web : {"http://", "https://"}) {
    if (startsWithNoCase(url, web)) {
      std::string_view rest = url.substr(web.size());
      // A host must follow; "http:///x" names none.
      return !rest.empty() && rest[0] != '/' && rest[0] != '\\' && rest[0] != '?' && rest[0] != '#';
    }
  }
  return startsWithNoCase(url, "mailto:") && url.size() > 7;
}

}  // namespace zq
