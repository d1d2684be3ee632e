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
#include "core/escape_vector_width.h"
#include "core/js_literal.h"

namespace {

constexpr std::size_t kTextSize = 64u << 20;

// Three kinds of text. Prose: words, a line break per line, now and then an
// apostrophe or a non-ASCII letter. Dense: every few words something to
// escape (apostrophe, backslash, tab) besides the line breaks. Wide: words
// of three-byte characters (a script without Latin letters), spaces and
// line breaks.
std::string makeText(int kind) {
  std::mt19937 rng(64 + kind);
  const std::vector<const char*> prose = {
      "the ",     "file ", "quarv ",       "it's ", "\"quoted\" ", "data, ",  "value: 42 ", "and ",
      "zendrik ", "of ",   "caf\xc3\xa9 ", "a ",    "to ",         "window ", "page "};
  const std::vector<const char*> escapes = {
      "the ",   "file ", "quarv ",     "it's ", "path\\to ", "caf\xc3\xa9 ",
      "data, ", "\t",    "value: 42 ", "and ",  "zendrik ",  "\"quoted\" "};
  const std::vector<const char*> wide = {
      "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab ", "\xe7\xaa\x93 ",
      "\xe3\x83\x9a\xe3\x83\xbc\xe3\x82\xb8\xe3\x81\xae ",
      "\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf\xe3\x80\x81 ", "42 "};
  const auto& words = kind == 2 ? wide : kind == 1 ? escapes : prose;
  std::string t;
  t.reserve(kTextSize + 64);
  std::size_t line = 0;
  while (t.size() < kTextSize) {
    const char* w = words[rng() % words.size()];
    t += w;
    line += std::char_traits<char>::length(w);
    if (line > 70) {
      t += kind == 1 ? "\r\n" : "\n";
      line = 0;
    }
  }
  // Cut at a character's start, so the text stays valid UTF-8.
  std::size_t cut = kTextSize;
  while ((static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80) --cut;
  t.resize(cut);
  return t;
}

const std::string& sampleText(int kind) {
  static const std::string texts[] = {makeText(0), makeText(1), makeText(2)};
  return texts[kind];
}

void setBytes(benchmark::State& state, std::size_t perIteration) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * perIteration));
}

// The assignment alone, into a buffer that is reused (as the sync step does).
void BM_FileDataLiteral(benchmark::State& state) {
  const std::string& text = sampleText(static_cast<int>(state.range(0)));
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
// text: 0 prose, 1 dense, 2 wide
BENCHMARK(BM_FileDataLiteral)
    ->ArgName("text")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);

// Assignment plus the record's JSON and the sync script, as one readFile
// leaves them to build.
void BM_ReadFileScripts(benchmark::State& state) {
  zq::SysAPI api;
  api.DataPath = "/home/owner/.local/share/ZendrikQuarv/";
  api.OperativeSystem = "linux";
  api.Version = 8;
  api.FileData = sampleText(static_cast<int>(state.range(0)));
  const int width = static_cast<int>(state.range(1));
  const int before = zq::escape::seam::useVectorWidth(width);
  if (zq::escape::seam::vectorWidth() != width) {
    state.SkipWithError("this processor has no vectors of that width");
    zq::escape::seam::useVectorWidth(before);
    return;
  }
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
  zq::escape::seam::useVectorWidth(before);
  setBytes(state, api.FileData.size());
}
// text: 0 prose, 1 dense, 2 wide; vectors: the escaping loop's vector width
// in bytes (the widest the processor has is the default).
BENCHMARK(BM_ReadFileScripts)
    ->ArgNames({"text", "vectors"})
    ->ArgsProduct({{0, 1, 2}, {64, 32, 16}})
    ->Unit(benchmark::kMillisecond);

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
