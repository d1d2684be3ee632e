#ifdef _WIN32
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>

#include "core/utf.h"
#include "platform/win32/wide.h"

namespace {

// Bytes meant as UTF-8 reach Win32 calls through the system's conversion and
// everything else (the record, the page's literals) through utf::repaired:
// both must read every byte string as the same text, or a name would show
// as one text in the page and be another on the disk.
TEST(WideText, TheSystemReadsBytesAsTheRepairReadsThem) {
  const std::string pieces[] = {"a",
                                "\x80",
                                "\xBF",
                                "\xC2",
                                "\xC3\xA9",
                                "\xE0",
                                "\xA0",
                                "\xED",
                                "\x9F",
                                "\xF0",
                                "\x90",
                                "\xF4",
                                "\x8F",
                                "\xFF",
                                "\xF0\x9F\x98\x80",
                                "\xED\xA0\xBD\xED\xB8\x80"};
  std::uint32_t seed = 7;
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    seed = seed * 1103515245u + 12345u;
    const int count = static_cast<int>((seed >> 16) % 12);
    for (int i = 0; i < count; ++i) {
      seed = seed * 1103515245u + 12345u;
      text += pieces[(seed >> 16) % std::size(pieces)];
    }
    const std::string clean = zq::utf::repaired(text);
    EXPECT_EQ(clean, zq::win32::narrow(zq::win32::widen(text))) << testing::PrintToString(text);
  }
}

}  // namespace
#endif
