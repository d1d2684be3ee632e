// The record's JSON string form, read back by an independent JSON parser,
// gives the bytes it was made from (each byte outside valid UTF-8 becomes
// U+FFFD), and it holds nothing that would end a script string or tag early.
#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/escape_vector_width.h"
#include "core/json_writer.h"
#include "fuzz_check.h"

namespace {

// Independent UTF-8 scan: the length of the valid sequence at `p`, or 0.
std::size_t validSequence(const unsigned char* p, std::size_t left) {
  const unsigned char c = p[0];
  if (c < 0x80) return 1;
  std::size_t n;
  std::uint32_t cp;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (left < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  return n;
}

std::string replacedInvalid(const std::string& in) {
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  for (std::size_t i = 0; i < in.size();) {
    const std::size_t n = validSequence(p + i, in.size() - i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(in, i, n);
      i += n;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::int64_t number = 0;
  std::memcpy(&number, data, size < sizeof number ? size : sizeof number);
  auto write = [&] {
    std::string json = "[";
    zq::appendJsonString(json, bytes);
    json += ',';
    zq::appendJsonInt(json, number);
    json += ']';
    return json;
  };
  // The plain loop, and one vector width the processor has (by the input's
  // length), must write the same text.
  zq::escape::seam::useVectorWidth(0);
  const std::string json = write();
  zq::escape::seam::useVectorWidth(16 << (size % 3));
  FUZZ_CHECK(write() == json);

  // Safe inside a script element and a script string: no raw <, >, &, no
  // controls, no line or paragraph separator, and valid UTF-8 throughout.
  FUZZ_CHECK(json.find_first_of("<>&") == std::string::npos);
  FUZZ_CHECK(json.find("\xE2\x80\xA8") == std::string::npos);
  FUZZ_CHECK(json.find("\xE2\x80\xA9") == std::string::npos);
  for (unsigned char c : json) FUZZ_CHECK(c >= 0x20);
  FUZZ_CHECK(replacedInvalid(json) == json);

  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseFullPrecisionFlag>(
      json.data(), json.size());
  FUZZ_CHECK(!doc.HasParseError());
  FUZZ_CHECK(doc.IsArray() && doc.Size() == 2 && doc[0].IsString() && doc[1].IsInt64());
  const std::string back(doc[0].GetString(), doc[0].GetStringLength());
  FUZZ_CHECK(back == replacedInvalid(bytes));
  FUZZ_CHECK(doc[1].GetInt64() == number);
  return 0;
}
