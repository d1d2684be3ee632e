#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zq::json {

// A strict RFC 8259 cursor over a JSON text that validates as it reads and
// copies nothing: strings come back as views of the text. Every read skips
// the white space in front of it. Nesting deeper than kMaxDepth is refused,
// so hostile input cannot exhaust the stack.
class Reader {
 public:
  static constexpr int kMaxDepth = 512;

  explicit Reader(std::string_view text);

  // The next significant character, or '\0' at the end of the text.
  char peek();
  // Consumes `c` when it is the next significant character.
  bool consume(char c);
  // Consumes the literal `word` (true, false, null) when it comes next.
  bool consumeLiteral(std::string_view word);
  // True when only white space is left.
  bool atEnd();

  // Reads a string: `raw` is its body as written, without the quotes.
  // `hasEscapes` tells whether decodeString is needed for its value. Fails on
  // control characters, bad escapes and bytes that are not valid UTF-8.
  bool readString(std::string_view& raw, bool& hasEscapes);
  // Reads a number in the strict grammar (no leading zeros, no bare dot).
  bool readNumber(std::string_view& raw);
  // Validates and skips one value of any kind. `depth` is the nesting depth
  // of the containers around it.
  bool skipValue(int depth);

 private:
  void skipSpace();

  const unsigned char* pos_;
  const unsigned char* end_;
};

// The value of a string body that readString accepted. A \u escape of a
// surrogate that is not part of a pair becomes U+FFFD.
void decodeString(std::string_view raw, std::string& out);

}  // namespace zq::json
