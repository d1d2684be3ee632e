// The base64 payload decoder against an independent decoder of the same
// contract (line breaks skipped, a final group may lack its padding, every
// other fault fails), through small and large output chunks; and a round trip
// of encoded bytes. Also the data URL's payload cut.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/functions/write_file.h"
#include "core/base64.h"
#include "fuzz_check.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int valueOf(char c) {
  for (int v = 0; v < 64; ++v) {
    if (kAlphabet[v] == c) return v;
  }
  return -1;
}

std::optional<std::string> reference(std::string_view text) {
  std::string s;
  for (char c : text) {
    if (c != '\r' && c != '\n') s += c;
  }
  const std::size_t pad = s.find('=');
  const std::size_t n = pad == std::string::npos ? s.size() : pad;
  std::uint32_t bits = 0;
  int count = 0;
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    const int v = valueOf(s[i]);
    if (v < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    if (++count == 4) {
      out += static_cast<char>(bits >> 16);
      out += static_cast<char>(bits >> 8);
      out += static_cast<char>(bits);
      bits = 0;
      count = 0;
    }
  }
  if (count == 1) return std::nullopt;
  if (pad != std::string::npos) {
    const std::string_view rest = std::string_view(s).substr(pad);
    const bool ok = (count == 2 && (rest == "=" || rest == "==")) || (count == 3 && rest == "=");
    if (!ok) return std::nullopt;
  }
  if (count == 2) out += static_cast<char>(bits >> 4);
  if (count == 3) {
    out += static_cast<char>(bits >> 10);
    out += static_cast<char>(bits >> 2);
  }
  return out;
}

std::string encode(std::string_view bytes, std::size_t lineLength, bool pad) {
  std::string out;
  std::size_t column = 0;
  auto put = [&](char c) {
    if (lineLength && column == lineLength) {
      out += "\r\n";
      column = 0;
    }
    out += c;
    ++column;
  };
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t b = static_cast<std::uint8_t>(bytes[i]) << 16 |
                            static_cast<std::uint8_t>(bytes[i + 1]) << 8 |
                            static_cast<std::uint8_t>(bytes[i + 2]);
    for (int k = 3; k >= 0; --k) put(kAlphabet[(b >> (6 * k)) & 63]);
  }
  const std::size_t left = bytes.size() - i;
  if (left) {
    std::uint32_t b = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (left == 2) b |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    put(kAlphabet[(b >> 18) & 63]);
    put(kAlphabet[(b >> 12) & 63]);
    if (left == 2) put(kAlphabet[(b >> 6) & 63]);
    if (pad) {
      put('=');
      if (left == 1) put('=');
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = 1 + data[0] * 3u;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  // Small fixed chunks here: the default one is large and slow to allocate
  // under the sanitizers, and the pieces below vary the chunk size anyway.
  std::string whole;
  const zq::Error e = zq::base64::decode(
      text,
      [&](const char* d, std::size_t n) {
        whole.append(d, n);
        return zq::Error{};
      },
      4096);
  std::string pieces;
  const zq::Error ec = zq::base64::decode(
      text,
      [&](const char* d, std::size_t n) {
        FUZZ_CHECK(n > 0 && n <= (chunk < 64 ? 64 : chunk));
        pieces.append(d, n);
        return zq::Error{};
      },
      chunk);
  FUZZ_CHECK(e.failed() == ec.failed());

  const std::optional<std::string> want = reference(text);
  FUZZ_CHECK(want.has_value() == !e.failed());
  if (want) {
    FUZZ_CHECK(whole == *want);
    FUZZ_CHECK(pieces == *want);
  }

  // Encoded bytes, with or without padding and line breaks, come back whole.
  const std::string encoded = encode(text, data[0] % 80, (data[0] & 1) != 0);
  std::string back;
  FUZZ_CHECK(!zq::base64::decode(
                  encoded,
                  [&](const char* d, std::size_t n) {
                    back.append(d, n);
                    return zq::Error{};
                  },
                  4096)
                  .failed());
  FUZZ_CHECK(back == text);

  // The payload of a data URL starts seven characters after the first marker.
  std::string_view payload;
  const bool found = zq::dataUrlPayload(text, payload);
  const std::size_t marker = text.find("base64");
  const bool has = marker != std::string_view::npos && text.size() >= marker + 7;
  FUZZ_CHECK(found == has);
  if (has) FUZZ_CHECK(payload == text.substr(marker + 7));
  return 0;
}
