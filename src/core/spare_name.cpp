#include "core/spare_name.h"

#include <random>

namespace zq {

std::string spareName(std::string_view base, std::string_view tag) {
  constexpr std::size_t kBaseBytes = 100;
  if (base.size() > kBaseBytes) {
    std::size_t cut = kBaseBytes;
    // Back to the first byte of a sequence: a continuation byte is 10xxxxxx.
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    base = base.substr(0, cut);
  }
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::string name;
  name.reserve(base.size() + tag.size() + 15);
  name += '.';
  name += base;
  name += '.';
  name += tag;
  name += '-';
  for (int i = 0; i < 12; ++i) name.push_back(kLetters[random() % 36]);
  return name;
}

}  // namespace zq
