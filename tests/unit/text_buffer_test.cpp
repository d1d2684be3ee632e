#include "core/text_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextBuffer, KeepsItsContentWhileGrowing) {
  zq::TextBuffer b;
  std::string expected;
  for (int i = 0; i < 2000; ++i) {
    const std::string piece = std::to_string(i) + ",";
    b.append(piece);
    expected += piece;
  }
  b.append('!');
  expected += '!';
  EXPECT_EQ(b.view(), expected);

  const std::size_t capacity = b.capacity();
  b.clear();
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(b.capacity(), capacity);
  b.append("again");
  EXPECT_EQ(b.view(), "again");
}

// Parts of its own content appended again, also when that moves the buffer.
TEST(TextBuffer, AppendsFromItself) {
  zq::TextBuffer b;
  b.append("[json]");
  b.appendOwn(1, 4);
  EXPECT_EQ(b.view(), "[json]json");

  zq::TextBuffer c;
  c.append("abc");
  for (int i = 0; i < 12; ++i) c.append(c.view());
  EXPECT_EQ(c.size(), 3u << 12);
  EXPECT_EQ(c.view().substr(c.size() - 6), "abcabc");
  EXPECT_EQ(c.view().find_first_not_of("abc"), std::string::npos);
}

}  // namespace
