// The program's load configuration, which the linker records in the image's
// data directory when this symbol is linked in. It carries one setting: the
// libraries that the program imports, and theirs in turn, are looked for in
// the system folder only, never beside the program, where a download could
// have put a library of the same name for the elevated process to load.
//
// The layout is the system's 64-bit load configuration record as far as
// the dependent-load flags and the fields before them; the toolchain's
// headers name that field differently, so the record is spelled here.

#include <cstddef>
#include <cstdint>

namespace {

struct LoadConfiguration {
  std::uint32_t size;
  std::uint32_t timeDateStamp;
  std::uint16_t majorVersion;
  std::uint16_t minorVersion;
  std::uint32_t globalFlagsClear;
  std::uint32_t globalFlagsSet;
  std::uint32_t criticalSectionDefaultTimeout;
  std::uint64_t deCommitFreeBlockThreshold;
  std::uint64_t deCommitTotalFreeThreshold;
  std::uint64_t lockPrefixTable;
  std::uint64_t maximumAllocationSize;
  std::uint64_t virtualMemoryThreshold;
  std::uint64_t processAffinityMask;
  std::uint32_t processHeapFlags;
  std::uint16_t csdVersion;
  std::uint16_t dependentLoadFlags;
  std::uint64_t editList;
  std::uint64_t securityCookie;  // none: the runtime keeps its own
  std::uint64_t seHandlerTable;
  std::uint64_t seHandlerCount;
};

static_assert(offsetof(LoadConfiguration, dependentLoadFlags) == 0x4e);
static_assert(sizeof(LoadConfiguration) == 0x70);

constexpr std::uint16_t kLoadLibrarySearchSystem32 = 0x0800;

}  // namespace

extern "C" {
extern const LoadConfiguration _load_config_used;
const LoadConfiguration _load_config_used = {
    sizeof(LoadConfiguration),  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    kLoadLibrarySearchSystem32, 0, 0, 0, 0};
}
