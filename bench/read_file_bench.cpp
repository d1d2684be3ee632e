// readFile of a 64 MB text: the FileData assignment script (the content as a
// script literal) and the sync script that carries the record afterwards.
// Goal: at least 1 GB/s of content for both together.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "app/sysapi.h"
#include "bridge/sync_script.h"
#include "core/base64.h"
#include "core/js_literal.h"

namespace {

constexpr std::size_t kTextSize = 64u << 20;

// Two kinds of text. Prose: words, a line break per line, now and then an
// apostrophe or a non-ASCII letter. Dense: every few words something to
// escape (apostrophe, backslash, tab) besides the line breaks.
std::string makeText(bool dense) {
  std::mt19937 rng(dense ? 64 : 65);
  const std::vector<const char*> prose = {
      "the ",     "file ", "quarv ",       "it's ", "\"quoted\" ", "data, ",  "value: 42 ", "and ",
      "zendrik ", "of ",   "caf\xc3\xa9 ", "a ",    "to ",         "window ", "page "};
  const std::vector<const char*> escapes = {
      "the ",   "file ", "quarv ",     "it's ", "path\\to ", "caf\xc3\xa9 ",
      "data, ", "\t",    "value: 42 ", "and ",  "zendrik ",  "\"quoted\" "};
  const auto& words = dense ? escapes : prose;
  std::string t;
  t.reserve(kTextSize + 64);
  std::size_t line = 0;
  while (t.size() < kTextSize) {
    const char* w = words[rng() % words.size()];
    t += w;
    line += std::char_traits<char>::length(w);
    if (line > 70) {
      t += dense ? "\r\n" : "\n";
      line = 0;
    }
  }
  t.resize(kTextSize);
  return t;
}

const std::string& sampleText(bool dense) {
  static const std::string prose = makeText(false);
  static const std::string escapes = makeText(true);
  return dense ? escapes : prose;
}

void setBytes(benchmark::State& state, std::size_t perIteration) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * perIteration));
}

// The assignment alone, into a buffer that is reused (as the sync step does).
void BM_FileDataLiteral(benchmark::State& state) {
  const std::string& text = sampleText(state.range(0) != 0);
  zq::TextBuffer script;
  auto build = [&] {
    script.clear();
    script.append("api.data.FileData = ");
    zq::appendJsLiteral(script, text, '\'');
    script.append(';');
  };
  // Warm the reused buffer once, untimed, as the host's stays warm.
  build();
  for (auto _ : state) {
    build();
    benchmark::DoNotOptimize(script.data());
  }
  setBytes(state, text.size());
}
BENCHMARK(BM_FileDataLiteral)->ArgName("dense")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Assignment plus the record's JSON and the sync script, as one readFile
// leaves them to build.
void BM_ReadFileScripts(benchmark::State& state) {
  zq::SysAPI api;
  api.DataPath = "/home/owner/.local/share/ZendrikQuarv/";
  api.OperativeSystem = "linux";
  api.Version = 8;
  api.FileData = sampleText(state.range(0) != 0);
  zq::TextBuffer assignment, sync;
  // The host keeps these buffers between calls; fill them once untimed so the
  // loop measures the building, not the first touch of fresh memory.
  auto build = [&] {
    assignment.clear();
    assignment.append("api.data.FileData = ");
    zq::appendJsLiteral(assignment, api.FileData, '\'');
    assignment.append(';');
    const std::size_t json = zq::beginSyncScript(sync, "api");
    api.appendJson(sync);
    zq::endSyncScript(sync, "api", json);
  };
  build();
  for (auto _ : state) {
    build();
    benchmark::DoNotOptimize(assignment.data());
    benchmark::DoNotOptimize(sync.data());
  }
  setBytes(state, api.FileData.size());
}
BENCHMARK(BM_ReadFileScripts)->ArgName("dense")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The base64 decoder on its own: 64 MB of payload through its fixed buffer.
void BM_Base64Decode(benchmark::State& state) {
  std::string payload;
  {
    static constexpr char a[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 rng(3);
    payload.resize(kTextSize);
    for (char& c : payload) c = a[rng() % 64];
  }
  std::size_t total = 0;
  for (auto _ : state) {
    const zq::Error e = zq::base64::decode(payload, [&total](const char* data, std::size_t n) {
      benchmark::DoNotOptimize(data);
      total += n;
      return zq::Error{};
    });
    if (e) state.SkipWithError(e.text().c_str());
  }
  benchmark::DoNotOptimize(total);
  setBytes(state, payload.size());
}
BENCHMARK(BM_Base64Decode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
