#include "app/unzip/pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zq::unzip {
namespace {

using namespace std::chrono_literals;

// The pipeline reads nothing itself: the stage function below stands in for
// the inflating, so this source is never asked for bytes.
class NoBytes final : public zip::ByteSource {
 public:
  Error readAt(std::uint64_t, void*, std::size_t, std::size_t& got) override {
    got = 0;
    return Error::make("not read in these tests");
  }
  std::uint64_t size() const override { return 0; }
};

std::vector<zip::Entry> entriesNamed(std::size_t n, std::uint64_t size = 0) {
  std::vector<zip::Entry> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    out[i].name = "e" + std::to_string(i);
    out[i].size = size;
  }
  return out;
}

// An archive in memory that counts the reads asked of it.
class MemorySource final : public zip::ByteSource {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
  Error readAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t& got) override {
    ++reads;
    got = offset >= bytes_.size() ? 0 : std::min<std::size_t>(n, bytes_.size() - offset);
    if (got > 0) std::memcpy(buffer, bytes_.data() + offset, got);
    return {};
  }
  std::uint64_t size() const override { return bytes_.size(); }
  int reads = 0;

 private:
  std::string bytes_;
};

// Every read gives exactly what the source itself gives, short only at its
// end; small neighbouring reads share one read of the source.
TEST(ReadAheadSource, GivesTheSourcesBytes) {
  std::string bytes(300000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  struct Read {
    std::uint64_t offset;
    std::size_t n;
  };
  const std::size_t block = ReadAheadSource::kBlock;
  const std::vector<Read> reads = {
      {0, 30},      {30, 100},      {130, 5000},     {block - 10, 20},  // crosses the block
      {100, 10},    {0, 200000},    {299990, 100},   {300000, 10},
      {400000, 10}, {block, block}, {250000, 16384}, {5, 0},
  };
  MemorySource direct(bytes);
  MemorySource counted(bytes);
  ReadAheadSource ahead(counted);
  EXPECT_EQ(ahead.size(), bytes.size());
  for (const Read& r : reads) {
    SCOPED_TRACE(std::to_string(r.offset) + "+" + std::to_string(r.n));
    std::string want(r.n, 'w'), got(r.n, 'g');
    std::size_t wantN = 0, gotN = 0;
    ASSERT_FALSE(direct.readAt(r.offset, want.data(), r.n, wantN));
    ASSERT_FALSE(ahead.readAt(r.offset, got.data(), r.n, gotN));
    ASSERT_EQ(gotN, wantN);
    EXPECT_EQ(got.substr(0, gotN), want.substr(0, wantN));
  }
  EXPECT_LT(counted.reads, direct.reads);
}

// Hands over every entry in order, whatever the number of workers, and never
// stages more entries ahead of the one handed over than the window and the
// bytes ahead allow.
TEST(StagingPipeline, HandsOverInOrderWithinTheWindow) {
  struct Row {
    std::size_t entries, workers, window;
    std::uint64_t size, bytesAhead;
  };
  const std::uint64_t any = UINT64_MAX;
  for (const Row row : {Row{500, 2, 8, 0, any}, Row{500, 4, 3, 0, any}, Row{50, 0, 8, 0, any},
                        Row{3, 4, 64, 0, any}, Row{7, 1, 2, 0, any}, Row{300, 2, 64, 100, 450},
                        Row{100, 2, 64, 1000, 10}}) {
    SCOPED_TRACE(std::to_string(row.workers) + " workers, window " + std::to_string(row.window) +
                 ", " + std::to_string(row.bytesAhead) + " bytes ahead");
    const std::vector<zip::Entry> entries = entriesNamed(row.entries, row.size);
    NoBytes source;
    std::atomic<std::size_t> handedOver{0};
    std::atomic<std::size_t> farthestAhead{0};
    auto stage = [&](std::size_t index, const zip::Entry& entry, Worker&) {
      const std::size_t ahead = index - std::min(index, handedOver.load());
      std::size_t seen = farthestAhead.load();
      while (ahead > seen && !farthestAhead.compare_exchange_weak(seen, ahead)) {
      }
      StagedEntry out;
      out.place.relative = entry.name;
      out.place.target = std::to_string(index);
      return out;
    };
    PipelineLimits limits;
    limits.window = row.window;
    limits.bytesAhead = row.bytesAhead;
    StagingPipeline pipeline(entries, source, stage, row.workers, limits);
    EXPECT_EQ(pipeline.workers(), std::min(row.workers, row.entries));
    for (std::size_t i = 0; i < row.entries; ++i) {
      const StagedEntry& got = pipeline.next();
      ASSERT_EQ(got.place.relative, entries[i].name);
      ASSERT_EQ(got.place.target, std::to_string(i));
      handedOver = i + 1;
    }
    EXPECT_LT(farthestAhead.load(), row.window);
    if (row.size > 0) {
      EXPECT_LE(farthestAhead.load(),
                std::max<std::uint64_t>(row.workers, row.bytesAhead / row.size));
    }
  }
}

// Ending early (a failed entry) stops the workers without staging the rest,
// and tells an entry still being staged to stop.
TEST(StagingPipeline, EndingEarlyStopsTheWorkersWithinTheWindow) {
  std::vector<zip::Entry> entries = entriesNamed(1000);
  entries[500].size = 1000;  // heavy: staged from the start, until told to stop
  NoBytes source;
  std::atomic<std::size_t> staged{0};
  std::atomic<bool> heavyStopped{false};
  auto stage = [&](std::size_t index, const zip::Entry&, Worker& worker) {
    if (index == 500) {
      for (int i = 0; i < 10000 && !worker.ended(); ++i) std::this_thread::sleep_for(1ms);
      heavyStopped = worker.ended();
    }
    ++staged;
    return StagedEntry{};
  };
  {
    PipelineLimits limits;
    limits.window = 16;
    limits.heavyWork = 1000;
    StagingPipeline pipeline(entries, source, stage, 2, limits);
    for (int i = 0; i < 5; ++i) pipeline.next();
  }
  EXPECT_TRUE(heavyStopped.load());
  EXPECT_GE(staged.load(), 5u);
  EXPECT_LE(staged.load(), 5u + 16u + 1u);
}

// While the entry asked for is still being staged, the waiting thread gets
// its turn now and then, on its own thread, and still receives that entry.
TEST(StagingPipeline, WaitingGivesTurnsUntilTheEntryIsReady) {
  std::vector<zip::Entry> entries = entriesNamed(2);
  NoBytes source;
  auto stage = [](std::size_t index, const zip::Entry& entry, Worker&) {
    if (index == 0) std::this_thread::sleep_for(300ms);
    StagedEntry out;
    out.place.relative = entry.name;
    return out;
  };
  StagingPipeline pipeline(entries, source, stage, 2, PipelineLimits{});
  const std::thread::id self = std::this_thread::get_id();
  int turns = 0;
  const auto waiting = [&] {
    EXPECT_EQ(std::this_thread::get_id(), self);
    ++turns;
  };
  EXPECT_EQ(pipeline.next(waiting, 10ms).place.relative, "e0");
  EXPECT_GE(turns, 5);
  EXPECT_LE(turns, 31);
  EXPECT_EQ(pipeline.next(waiting, 10ms).place.relative, "e1");
}

// Heavy entries start as soon as a worker is free, wherever they stand, one
// per worker at a time, and are still handed over in their order. Here the
// light entries wait until both of the first two heavy entries have started:
// taken in order, they would never start.
TEST(StagingPipeline, HeavyEntriesStartFirst) {
  std::vector<zip::Entry> entries = entriesNamed(200, 1);
  for (const std::size_t heavy : {150, 180, 199}) entries[heavy].size = 1000;
  entries[199].method = 8;  // deflated: the heaviest of the three
  entries[199].compressedSize = 10;
  NoBytes source;
  std::mutex mutex;
  std::condition_variable started;
  std::vector<std::size_t> heavyStarts;
  bool gaveUp = false;  // a light entry waited in vain; the others then do not
  std::atomic<std::size_t> handedOver{0};
  std::atomic<std::size_t> handedWhenThirdStarted{0};
  auto stage = [&](std::size_t index, const zip::Entry& entry, Worker&) {
    std::unique_lock<std::mutex> lock(mutex);
    if (entry.size > 1) {
      heavyStarts.push_back(index);
      if (index == 180) handedWhenThirdStarted = handedOver.load();
      started.notify_all();
    } else {
      if (!started.wait_for(lock, 10s, [&] { return gaveUp || heavyStarts.size() >= 2; })) {
        gaveUp = true;
      }
    }
    StagedEntry out;
    out.place.target = std::to_string(index);
    return out;
  };
  {
    PipelineLimits limits;
    limits.window = 8;
    limits.heavyWork = 1000;
    StagingPipeline pipeline(entries, source, stage, 2, limits);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      ASSERT_EQ(pipeline.next().place.target, std::to_string(i));
      handedOver = i + 1;
    }
  }
  // The heaviest first: the two workers took 199 and 150 (the first of two
  // equals) in either order of starting.
  EXPECT_FALSE(gaveUp);
  ASSERT_EQ(heavyStarts.size(), 3u);
  EXPECT_EQ(std::min(heavyStarts[0], heavyStarts[1]), 150u);
  EXPECT_EQ(std::max(heavyStarts[0], heavyStarts[1]), 199u);
  // The third waited for a free place among the early ones, or for its turn.
  EXPECT_EQ(heavyStarts[2], 180u);
  EXPECT_GE(handedWhenThirdStarted.load(), 150u);
}

}  // namespace
}  // namespace zq::unzip
