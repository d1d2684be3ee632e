#pragma once

#include <utility>

namespace zq::platform {

// Owns one operating-system resource (a descriptor, a kernel handle, a key, a
// system string) and releases it on every way out. `Traits` gives the kind:
//
//   struct Traits {
//     using Value = ...;           // the system's handle type
//     static Value invalid();      // what holds nothing
//     static void close(Value v);  // releases a valid v
//   };
//
// Move-only: exactly one owner releases the resource, exactly once.
template <typename Traits>
class UniqueHandle {
 public:
  using Value = typename Traits::Value;

  UniqueHandle() noexcept : value_(Traits::invalid()) {}
  // Takes over `value`, which may be the invalid value (a failed open).
  explicit UniqueHandle(Value value) noexcept : value_(value) {}
  UniqueHandle(UniqueHandle&& other) noexcept : value_(other.release()) {}
  // Safe on itself too: the value is taken out before anything is closed.
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  Value get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return value_ != Traits::invalid(); }

  // Hands the resource to the caller, who closes it (for example to see
  // whether the close itself fails).
  Value release() noexcept { return std::exchange(value_, Traits::invalid()); }

  // Releases what is held and takes over `value`.
  void reset(Value value = Traits::invalid()) noexcept {
    const Value old = std::exchange(value_, value);
    if (old != Traits::invalid()) Traits::close(old);
  }

  // For out-parameters: releases what is held and gives the slot.
  Value* put() noexcept {
    reset();
    return &value_;
  }

 private:
  Value value_;
};

}  // namespace zq::platform
