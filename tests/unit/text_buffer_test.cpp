/*
 * Checks that TextBuffer keeps its bytes while it grows, can append parts of itself, and takes and
 * returns its blocks through the BlockMemory it was given.
 */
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
  // The view points into the block that the append may replace, so the bytes must be copied before
  // the old block goes. Each pass doubles the size: 3 bytes become 3 * 4096 = 12288.
  for (int i = 0; i < 12; ++i) c.append(c.view());
  EXPECT_EQ(c.size(), 3u << 12);
  EXPECT_EQ(c.view().substr(c.size() - 6), "abcabc");
  EXPECT_EQ(c.view().find_first_not_of("abc"), std::string::npos);
}

}  // namespace

// Every block comes from the memory the buffer was given and goes back to it,
// also across a move.
class CountingMemory final : public zq::BlockMemory {
 public:
  char* allocate(std::size_t size) override {
    ++live;
    return zq::BlockMemory::heap().allocate(size);
  }
  void release(char* block, std::size_t size) override {
    --live;
    zq::BlockMemory::heap().release(block, size);
  }
  // Blocks handed out and not yet returned; it must be back at 0 once the buffers are gone.
  int live = 0;
};

TEST(TextBuffer, UsesTheMemoryItWasGiven) {
  CountingMemory memory;
  {
    zq::TextBuffer a(memory);
    for (int i = 0; i < 100; ++i) a.append("0123456789abcdef");
    EXPECT_EQ(memory.live, 1);
    zq::TextBuffer b = std::move(a);
    zq::TextBuffer c(memory);
    c.append("x");
    EXPECT_EQ(memory.live, 2);
    // The target already owns a block, so move assignment has to release it before or after taking
    // over the other: two live blocks become one.
    c = std::move(b);
    EXPECT_EQ(memory.live, 1);
    EXPECT_EQ(c.size(), 1600u);
  }
  EXPECT_EQ(memory.live, 0);
}
