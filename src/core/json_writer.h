#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/text_buffer.h"

namespace zq {

// Appends `bytes` as a JSON string (with its quotes) that is also safe inside
// a script: quote and backslash escaped, \n \r \t, other controls as \u00XX,
// <, >, & as \u003c \u003e \u0026, U+2028/U+2029 as \u2028/\u2029, each byte
// outside a valid UTF-8 sequence as \ufffd; everything else unchanged.
void appendJsonString(std::string& out, std::string_view bytes);
void appendJsonString(TextBuffer& out, std::string_view bytes);

void appendJsonInt(std::string& out, std::int64_t value);
void appendJsonInt(TextBuffer& out, std::int64_t value);

}  // namespace zq
