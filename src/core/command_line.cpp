#include "core/command_line.h"

namespace zq {

std::string quoteArgument(std::string_view arg) {
  const bool quoted = arg.empty() || arg.find_first_of(" \t") != std::string_view::npos;
  std::string out;
  out.reserve(arg.size() + 2);
  if (quoted) out += '"';
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      out += c;
      continue;
    }
    if (c == '"') {
      // The backslashes before a quote escape each other, then one more
      // escapes the quote itself.
      out.append(backslashes + 1, '\\');
    }
    backslashes = 0;
    out += c;
  }
  if (quoted) {
    // Trailing backslashes stand before the closing quote.
    out.append(backslashes, '\\');
    out += '"';
  }
  return out;
}

std::string buildCommandLine(std::string_view program, const std::vector<std::string>& args) {
  std::string line = quoteArgument(program);
  for (const std::string& arg : args) {
    line += ' ';
    line += quoteArgument(arg);
  }
  return line;
}

}  // namespace zq
