#include "core/text_buffer.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace zq {

void TextBuffer::reserve(std::size_t n) {
  if (n <= capacity_) return;
  const std::size_t grown = std::max(n, capacity_ + capacity_ / 2);
  auto fresh = std::make_unique_for_overwrite<char[]>(grown);
  if (size_ != 0) std::memcpy(fresh.get(), data_.get(), size_);
  data_ = std::move(fresh);
  capacity_ = grown;
}

TextBuffer& TextBuffer::append(std::string_view text) {
  if (text.empty()) return *this;
  // A text that lies inside this buffer would move with it.
  const std::less<const char*> before;
  if (data_ && !before(text.data(), data_.get()) && before(text.data(), data_.get() + capacity_)) {
    return appendOwn(static_cast<std::size_t>(text.data() - data_.get()), text.size());
  }
  reserve(size_ + text.size());
  std::memcpy(data_.get() + size_, text.data(), text.size());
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
  std::memmove(data_.get() + size_, data_.get() + from, n);
  size_ += n;
  return *this;
}

}  // namespace zq
