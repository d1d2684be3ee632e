/*
 * Writes script string literals by handing the text to the shared escape engine together with a
 * rule table for the chosen quote. Both tables are built at compile time, and one template serves
 * both output types.
 */
#include "core/js_literal.h"

#include "core/escape_engine.h"

namespace zq {
namespace {

constexpr escape::Rules makeRules(char quote) {
  constexpr char hex[] = "0123456789abcdef";
  escape::Rules rules{};
  for (int c = 0; c < 0x20; ++c) {
    rules.table[c] = {4, {'\\', 'x', hex[c >> 4], hex[c & 15]}};
  }
  // These entries replace the \x forms that the loop has just written, so they must come after it:
  // a newline becomes \n instead of \x0a.
  rules.table['\n'] = {2, {'\\', 'n'}};
  rules.table['\r'] = {2, {'\\', 'r'}};
  rules.table['\t'] = {2, {'\\', 't'}};
  rules.table['\\'] = {2, {'\\', '\\'}};
  rules.table[static_cast<unsigned char>(quote)] = {2, {'\\', quote}};
  // A byte outside a valid sequence stands for U+FFFD, written as itself.
  rules.replacement[0] = '\xEF';
  rules.replacement[1] = '\xBF';
  rules.replacement[2] = '\xBD';
  rules.replacementLen = 3;
  return rules;
}

constexpr escape::Rules kSingle = makeRules('\'');
constexpr escape::Rules kDouble = makeRules('"');

template <class Out>
void appendLiteral(Out& out, std::string_view text, char quote) {
  // Any quote other than " selects the single-quote table.
  const bool dbl = quote == '"';
  escape::appendQuoted<1>(
      out, text, dbl ? '"' : '\'', dbl ? kDouble : kSingle,
      dbl ? escape::Looks{'"', '"', '"', '"'} : escape::Looks{'\'', '\'', '\'', '\''});
}

}  // namespace

void appendJsLiteral(std::string& out, std::string_view text, char quote) {
  appendLiteral(out, text, quote);
}

void appendJsLiteral(TextBuffer& out, std::string_view text, char quote) {
  appendLiteral(out, text, quote);
}

}  // namespace zq
