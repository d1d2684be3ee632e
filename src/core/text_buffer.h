#pragma once

#include <cstddef>
#include <string_view>

#include "core/block_memory.h"

namespace zq {

// A growable text buffer for large scripts. Unlike std::string it never
// fills new room with zeros: the writers below reserve room ahead of their
// output and fill it themselves, so the bytes are touched once. Its capacity
// is kept across clear(). Its memory is the process's memory for texts
// (BlockMemory::forText), unless one is given.
class TextBuffer {
 public:
  TextBuffer() = default;
  explicit TextBuffer(BlockMemory& memory) : memory_(&memory) {}
  ~TextBuffer();
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;
  TextBuffer(TextBuffer&& other) noexcept;
  TextBuffer& operator=(TextBuffer&& other) noexcept;

  const char* data() const { return data_; }
  char* data() { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return {data_, size_}; }
  operator std::string_view() const { return view(); }

  void clear() { size_ = 0; }
  // Makes the capacity at least `n`, keeping the content; grows at least
  // by half, so a run of appends copies the content a bounded number of
  // times. Throws std::bad_alloc when there is no memory.
  void reserve(std::size_t n);
  // Sets the size; the bytes up to `n` must have been written.
  void setSize(std::size_t n) { size_ = n; }

  TextBuffer& append(std::string_view text);
  TextBuffer& append(char c);
  // Appends a copy of its own bytes [from, from + n).
  TextBuffer& appendOwn(std::size_t from, std::size_t n);

 private:
  BlockMemory* memory_ = &BlockMemory::forText();
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace zq
