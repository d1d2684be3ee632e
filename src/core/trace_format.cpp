#include "core/trace_format.h"

namespace zq {
namespace {

// Appends `value` with at least `width` digits, zero-padded; a negative value
// keeps its sign in front of the digits.
void appendPadded(std::string& out, long value, int width) {
  if (value < 0) {
    out.push_back('-');
    value = -value;
  }
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = n; i < width; ++i) out.push_back('0');
  while (n > 0) out.push_back(digits[--n]);
}

}  // namespace

std::string formatTraceLine(const std::tm& local, std::string_view text) {
  std::string line;
  line.reserve(21 + text.size());
  appendPadded(line, 1900L + local.tm_year, 4);
  line.push_back('/');
  appendPadded(line, local.tm_mon + 1L, 2);
  line.push_back('/');
  appendPadded(line, local.tm_mday, 2);
  line.push_back(' ');
  appendPadded(line, local.tm_hour, 2);
  line.push_back(':');
  appendPadded(line, local.tm_min, 2);
  line.push_back(':');
  appendPadded(line, local.tm_sec, 2);
  line.push_back(' ');
  line.append(text);
  line.push_back('\n');
  return line;
}

}  // namespace zq
