/*
 * Turns bytes into JSON strings through the shared escape engine, and integers into decimal text,
 * for either output type. The escape table is fixed at compile time; integers pass through a small
 * stack buffer and need no escaping.
 */
#include "core/json_writer.h"

#include <charconv>

#include "core/escape_engine.h"

namespace zq {
namespace {

constexpr escape::Rules makeRules() {
  escape::Rules rules{};
  constexpr char hex[] = "0123456789abcdef";
  // Copies a spelling up to its NUL. A later call for the same character replaces the earlier
  // entry, so the short forms must follow the loop over the control characters.
  auto set = [&](unsigned char c, const char* s) {
    escape::Entry e{};
    int n = 0;
    while (s[n] != '\0') {
      e.text[n] = s[n];
      ++n;
    }
    e.len = static_cast<char>(n);
    rules.table[c] = e;
  };
  for (unsigned c = 0; c < 0x20; ++c) {
    const char s[7] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15], '\0'};
    set(static_cast<unsigned char>(c), s);
  }
  set('\n', "\\n");
  set('\r', "\\r");
  set('\t', "\\t");
  set('"', "\\\"");
  set('\\', "\\\\");
  set('<', "\\u003c");
  set('>', "\\u003e");
  set('&', "\\u0026");
  const char replacement[7] = "\\ufffd";
  for (int i = 0; i < 7; ++i) rules.replacement[i] = replacement[i];
  rules.replacementLen = 6;
  return rules;
}

constexpr escape::Rules kRules = makeRules();
constexpr escape::Looks kLooks = {'"', '<', '>', '&'};

// The view points into buf, which must outlive it. The longest value, -9223372036854775808, takes
// 20 characters, so the conversion cannot run out of room.
std::string_view intText(std::int64_t value, char (&buf)[24]) {
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  return {buf, static_cast<std::size_t>(result.ptr - buf)};
}

}  // namespace

void appendJsonString(std::string& out, std::string_view bytes) {
  escape::appendQuoted<4>(out, bytes, '"', kRules, kLooks);
}

void appendJsonString(TextBuffer& out, std::string_view bytes) {
  escape::appendQuoted<4>(out, bytes, '"', kRules, kLooks);
}

void appendJsonInt(std::string& out, std::int64_t value) {
  char buf[24];
  out.append(intText(value, buf));
}

void appendJsonInt(TextBuffer& out, std::int64_t value) {
  char buf[24];
  out.append(intText(value, buf));
}

}  // namespace zq
