/*
 * Decodes raw deflate streams in pieces of many sizes and compares the result with the data that
 * was compressed, then checks the CRC-32 function against a known value and the support code's
 * zlibCrc. All decoding goes through inflateAll, which restarts the decoder first, so one Inflater
 * can serve stream after stream, even after a failure.
 */
#include "core/inflate.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../support/zip_builder.h"
#include "core/crc32.h"

namespace zq {
namespace {

std::string randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

std::string text(std::size_t n) {
  std::string s;
  // The line numbers repeat after 977 lines, and the final resize cuts the text to exactly n
  // bytes.
  for (int i = 0; s.size() < n; ++i) s += "line " + std::to_string(i % 977) + " of the manual\n";
  s.resize(n);
  return s;
}

// Feeds `compressed` in pieces of `inChunk` bytes and collects the output in
// pieces of at most `outChunk` bytes, as the zip reader does.
Error inflateAll(Inflater& inf, const std::string& compressed, std::size_t inChunk,
                 std::size_t outChunk, std::string& out) {
  out.clear();
  if (Error e = inf.start()) return e;
  std::vector<std::uint8_t> buf(outChunk);
  std::size_t pos = 0;
  // Stops after three steps in a row that neither take input nor give output, so a cut stream ends
  // in an error and not in an endless loop.
  for (int idle = 0; idle < 3;) {
    // Becomes 0 once the input is used up; the decoder is still run, as it may hold output that
    // did not fit before.
    const std::size_t n = std::min(inChunk, compressed.size() - pos);
    Inflater::Step step;
    if (Error e = inf.run(reinterpret_cast<const std::uint8_t*>(compressed.data()) + pos, n,
                          buf.data(), buf.size(), step)) {
      return e;
    }
    // A step may take less than it was offered; the rest is offered again.
    pos += step.consumed;
    out.append(reinterpret_cast<const char*>(buf.data()), step.produced);
    if (step.finished) return {};
    idle = (step.consumed == 0 && step.produced == 0) ? idle + 1 : 0;
  }
  return Error::make("stream ended early");
}

TEST(Inflate, DecodesWhateverThePieceSizes) {
  struct Case {
    const char* what;
    std::string data;
    int level;
    std::size_t inChunk, outChunk;
  };
  const std::vector<Case> cases = {
      {"empty", "", 6, 1, 1},
      {"text byte by byte", text(70000), 9, 1, 7},
      {"text, stored blocks", text(200000), 0, 4096, 1000},
      {"random, large pieces", randomBytes(3 << 20, 1), 1, 1 << 20, 1 << 20},
      {"half random", text(300000) + randomBytes(300000, 2) + text(300000), 6, 65536, 4096},
  };
  Inflater inf;  // one decoder for every stream, as the reader uses it
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    // An Error counts as true when something failed, so ASSERT_FALSE means success.
    ASSERT_FALSE(inflateAll(inf, test::deflateRaw(c.data, c.level), c.inChunk, c.outChunk, out));
    EXPECT_TRUE(out == c.data);
  }
}

TEST(Inflate, DamagedOrCutDataNeverPassesAsComplete) {
  Inflater inf;
  std::string out;
  // Block type 3 does not exist.
  EXPECT_TRUE(inflateAll(inf, std::string("\x07\x00\x00", 3), 16, 64, out));
  const std::string good = test::deflateRaw(text(50000));
  EXPECT_TRUE(inflateAll(inf, good.substr(0, good.size() / 2), 1024, 4096, out));
  // A failed stream does not spoil the next one.
  ASSERT_FALSE(inflateAll(inf, good, 1024, 4096, out));
  EXPECT_TRUE(out == text(50000));
}

TEST(Crc32, MatchesTheZipCheckValueAndChains) {
  EXPECT_EQ(crc32Update(0, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(crc32Update(0, "", 0), 0u);
  const std::string data = randomBytes(100003, 7);
  const std::uint32_t whole = crc32Update(0, data.data(), data.size());
  EXPECT_EQ(whole, test::zlibCrc(data));
  // Feeding the first part's result into the second must equal one pass, also with an empty first
  // part or a three-byte tail.
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{4096}, data.size() - 3}) {
    const std::uint32_t first = crc32Update(0, data.data(), cut);
    EXPECT_EQ(crc32Update(first, data.data() + cut, data.size() - cut), whole) << cut;
  }
}

}  // namespace
}  // namespace zq
