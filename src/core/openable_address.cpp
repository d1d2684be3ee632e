/*
 * Rejects control characters first, then accepts web addresses with text where the host belongs
 * and mailto addresses that go on after the colon.
 */
#include "core/openable_address.h"
#include "core/ascii.h"

namespace zq {

bool isOpenableAddress(std::string_view url) {
  for (char c : url) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  for (std::string_view web : {"http://", "https://"}) {
    if (ascii::startsWithNoCase(url, web)) {
      std::string_view rest = url.substr(web.size());
      // A host must follow; "http:///x" names none.
      return !rest.empty() && rest[0] != '/' && rest[0] != '\\' && rest[0] != '?' && rest[0] != '#';
    }
  }
  // The prefix itself is seven characters long, so more must follow.
  return ascii::startsWithNoCase(url, "mailto:") && url.size() > 7;
}

}  // namespace zq
