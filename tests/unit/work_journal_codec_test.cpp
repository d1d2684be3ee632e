#include "core/work_journal_codec.h"

#include <gtest/gtest.h>

#include <string>

#include "core/spare_name.h"

namespace zq {
namespace {

using journal::Record;
using journal::Step;

Record sample() {
  Record r;
  r.sequence = 0x0102030405060708ull;
  Step move;
  move.id = 7;
  move.targetFolder = "/home/u/Store/";
  move.target = "Alpha.dll";
  move.aside = ".Alpha.dll.aside-abc";
  move.staged = ".Alpha.dll.staged-def";
  move.sourceFolder = "/media/stick/";
  move.source = "Alpha.dll";
  move.stagedWhole = true;
  Step odd;
  odd.id = 8;
  odd.targetFolder = std::string("C:\\a\nb\0c\\", 9);
  odd.target = "\xc3\xa9t\xc3\xa9";
  r.steps = {move, odd};
  return r;
}

TEST(WorkJournalCodec, RecordsComeBackAsWritten) {
  for (const Record& r : {Record{}, sample()}) {
    Record back;
    back.sequence = 99;
    ASSERT_TRUE(journal::decode(journal::encode(r), back));
    EXPECT_EQ(back, r);
  }
}

TEST(WorkJournalCodec, TornOrDamagedRecordsAreRefusedAndChangeNothing) {
  const std::string bytes = journal::encode(sample());
  const Record untouched = Record{5, {}};
  // A write cut short at any byte, as a kill or a power loss leaves it.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    Record out = untouched;
    EXPECT_FALSE(journal::decode(std::string_view(bytes).substr(0, n), out)) << n;
    EXPECT_EQ(out, untouched);
  }
  // Any byte changed, and bytes after the record.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::string damaged = bytes;
    damaged[i] = static_cast<char>(damaged[i] ^ 0x20);
    Record out = untouched;
    EXPECT_FALSE(journal::decode(damaged, out)) << i;
  }
  Record out;
  EXPECT_FALSE(journal::decode(bytes + '\0', out));
}

TEST(SpareName, HiddenTaggedCutOnACharacterAndNeverTheSameTwice) {
  const std::string name = spareName("report.txt", "staged");
  ASSERT_EQ(name.size(), std::string(".report.txt.staged-").size() + 12);
  EXPECT_EQ(name.rfind(".report.txt.staged-", 0), 0u);
  EXPECT_NE(spareName("report.txt", "staged"), name);
  // 99 ASCII bytes then a two-byte character across the 100-byte cut.
  const std::string longBase = std::string(99, 'a') + "\xc3\xa9" + "tail";
  const std::string cut = spareName(longBase, "aside");
  EXPECT_EQ(cut.rfind("." + std::string(99, 'a') + ".aside-", 0), 0u);
}

}  // namespace
}  // namespace zq
