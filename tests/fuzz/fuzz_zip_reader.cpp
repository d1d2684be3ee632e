// The zip reader on any bytes: opening never reads outside the data, and an
// entry whose data reads to its end gives exactly its recorded size and a
// CRC-32 (computed here by zlib) equal to the recorded one.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../support/zip_builder.h"
#include "core/zip_reader.h"
#include "fuzz_check.h"

namespace {

// Inflating stops here for one input so that a small input that declares a
// huge entry cannot stall the fuzzer; it is a limit of this harness only.
constexpr std::uint64_t kOutputBudget = 8u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zq::test::MemorySource source(std::string(reinterpret_cast<const char*>(data), size));
  zq::zip::Archive archive;
  if (zq::Error e = archive.open(source)) return 0;

  zq::zip::EntryReader reader(source);
  std::vector<std::uint8_t> buffer(4096);
  std::uint64_t budget = kOutputBudget;
  for (const zq::zip::Entry& entry : archive.entries()) {
    FUZZ_CHECK(entry.localHeaderOffset < size);
    if (zq::Error e = reader.open(entry)) continue;
    std::uint64_t produced = 0;
    uLong crc = crc32(0, nullptr, 0);
    for (;;) {
      std::size_t got = 0;
      if (zq::Error e = reader.read(buffer.data(), buffer.size(), got)) break;
      FUZZ_CHECK(got <= buffer.size());
      if (got == 0) {
        FUZZ_CHECK(produced == entry.size);
        FUZZ_CHECK(static_cast<std::uint32_t>(crc) == entry.crc32);
        break;
      }
      produced += got;
      FUZZ_CHECK(produced <= entry.size);
      crc = crc32(crc, buffer.data(), static_cast<uInt>(got));
      if (got > budget) return 0;
      budget -= got;
    }
  }
  return 0;
}
