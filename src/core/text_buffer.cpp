/*
 * Manages one block from `memory_`, with `size_` bytes used of `capacity_`. Appending reserves
 * room before it writes. A move hands over the block and leaves the source empty but still tied to
 * its memory, so it can grow again.
 */
#include "core/text_buffer.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <utility>

namespace zq {

TextBuffer::~TextBuffer() {
  if (data_ != nullptr) memory_->release(data_, capacity_);
}

TextBuffer::TextBuffer(TextBuffer&& other) noexcept
    : memory_(other.memory_), data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
  other.data_ = nullptr;
  other.size_ = other.capacity_ = 0;
}

TextBuffer& TextBuffer::operator=(TextBuffer&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) memory_->release(data_, capacity_);
    memory_ = other.memory_;
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void TextBuffer::reserve(std::size_t n) {
  if (n <= capacity_) return;
  // At capacity 100, asking for 101 gives 150 and asking for 400 gives 400.
  const std::size_t grown = std::max(n, capacity_ + capacity_ / 2);
  char* const fresh =
      data_ == nullptr ? memory_->allocate(grown) : memory_->grow(data_, capacity_, size_, grown);
  // The fields change only after this check, so a throw leaves them as they were.
  if (fresh == nullptr) throw std::bad_alloc();
  data_ = fresh;
  capacity_ = grown;
}

TextBuffer& TextBuffer::append(std::string_view text) {
  if (text.empty()) return *this;
  // A text that lies inside this buffer would move with it.
  const std::less<const char*> before;
  // reserve may move the block and leave `text` dangling, so an own text is passed on as an
  // offset. std::less orders pointers even when they point into unrelated blocks.
  if (data_ && !before(text.data(), data_) && before(text.data(), data_ + capacity_)) {
    return appendOwn(static_cast<std::size_t>(text.data() - data_), text.size());
  }
  reserve(size_ + text.size());
  std::memcpy(data_ + size_, text.data(), text.size());
  size_ += text.size();
  return *this;
}

TextBuffer& TextBuffer::append(char c) {
  reserve(size_ + 1);
  data_[size_++] = c;
  return *this;
}

TextBuffer& TextBuffer::appendOwn(std::size_t from, std::size_t n) {
  reserve(size_ + n);
  std::memmove(data_ + size_, data_ + from, n);
  size_ += n;
  return *this;
}

}  // namespace zq
