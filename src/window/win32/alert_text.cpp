/*
 * Recognises a script that is nothing but one alert of a string literal, and chooses where a host
 * script goes. The parser moves a single index forward through the text, and its helpers advance
 * the same index; a departure from the expected form gives no message at all, not a partial one.
 * Routing looks at the document's origin first and parses only when the page may not get the
 * script.
 */
#include "window/win32/alert_text.h"

namespace zq::win32 {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void skipSpace(std::string_view s, std::size_t& i) {
  while (i < s.size() && isSpace(s[i])) ++i;
}

// Reads exactly four digits and leaves advancing to the caller. On failure `out` may hold a
// partial value. For 00e9 it goes 0, 0, 14, 233.
bool hex4(std::string_view s, std::size_t i, unsigned& out) {
  if (i + 4 > s.size()) return false;
  out = 0;
  for (std::size_t k = i; k < i + 4; ++k) {
    char c = s[k];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return false;
    }
    out = out * 16 + digit;
  }
  return true;
}

// Expects a code point that is not a surrogate, which unicodeEscape ensures. For example, 0xe9
// becomes the two bytes 0xc3 0xa9.
void appendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

// The \uXXXX escape at `i` (just after the backslash and the u), a
// surrogate pair joined and a lone surrogate replaced by U+FFFD; `i` ends
// after what was read.
bool unicodeEscape(std::string_view s, std::size_t& i, std::string& out) {
  unsigned cp = 0;
  if (!hex4(s, i, cp)) return false;
  i += 4;
  if (cp >= 0xd800 && cp <= 0xdbff) {
    unsigned low = 0;
    // When no low surrogate follows, `i` stays before the next escape, so the main loop reads that
    // one on its own.
    if (i + 6 <= s.size() && s[i] == '\\' && s[i + 1] == 'u' && hex4(s, i + 2, low) &&
        low >= 0xdc00 && low <= 0xdfff) {
      i += 6;
      cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
    } else {
      cp = 0xfffd;
    }
  } else if (cp >= 0xdc00 && cp <= 0xdfff) {
    cp = 0xfffd;
  }
  appendUtf8(out, cp);
  return true;
}

}  // namespace

std::optional<std::string> alertText(std::string_view s) {
  std::size_t i = 0;
  skipSpace(s, i);
  constexpr std::string_view kCall = "alert(";
  if (s.substr(i, kCall.size()) != kCall) return std::nullopt;
  i += kCall.size();
  skipSpace(s, i);
  if (i >= s.size() || s[i] != '"') return std::nullopt;
  ++i;
  std::string text;
  for (;;) {
    if (i >= s.size()) return std::nullopt;
    char c = s[i++];
    if (c == '"') break;
    // A raw line break cannot stand inside a JavaScript string literal of this kind.
    if (c == '\n' || c == '\r') return std::nullopt;
    if (c != '\\') {
      text += c;
      continue;
    }
    if (i >= s.size()) return std::nullopt;
    char e = s[i++];
    switch (e) {
      case '"':
      case '\\':
      case '/':
      case '\'':
        text += e;
        break;
      case 'b':
        text += '\b';
        break;
      case 'f':
        text += '\f';
        break;
      case 'n':
        text += '\n';
        break;
      case 'r':
        text += '\r';
        break;
      case 't':
        text += '\t';
        break;
      case 'u':
        if (!unicodeEscape(s, i, text)) return std::nullopt;
        break;
      default:
        return std::nullopt;
    }
  }
  skipSpace(s, i);
  if (i >= s.size() || s[i] != ')') return std::nullopt;
  ++i;
  skipSpace(s, i);
  if (i < s.size() && s[i] == ';') ++i;
  skipSpace(s, i);
  // Anything left over disqualifies the script, so alert("a");f() gives nothing.
  if (i != s.size()) return std::nullopt;
  return text;
}

ScriptRoute scriptRoute(std::string_view script, bool documentOfStartOrigin) {
  if (documentOfStartOrigin) return ScriptRoute::page;
  // Tests whether there is a message, not its length: alert("") still goes to ownMessage.
  return alertText(script) ? ScriptRoute::ownMessage : ScriptRoute::nowhere;
}

}  // namespace zq::win32
