// The sync step's cost for a record that carries a large file, and the
// call-message reader's cost for a large binary write.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "app/sysapi.h"
#include "bridge/sync_script.h"
#include "core/call_message.h"
#include "core/json_writer.h"
#include "mixed_text.h"

namespace {

using zq::bench::mixedText;

zq::SysAPI recordWithFile(std::size_t size) {
  zq::SysAPI api;
  api.DataPath = "C:\\Users\\owner\\AppData\\Local\\ZendrikQuarv\\";
  api.OperativeSystem = "windows";
  api.FileList = "a.txt\nb.zip\n";
  api.FileData = mixedText(size);
  api.Version = 8;
  return api;
}

// Bytes reported: the size of the sync script produced per iteration (the
// record's JSON twice plus the script around it).
void BM_SyncScript(benchmark::State& state) {
  const zq::SysAPI api = recordWithFile(static_cast<std::size_t>(state.range(0)) << 20);
  zq::TextBuffer script;
  // As the host builds it: the JSON written once into the script, the second
  // place copied from the first. The host reuses its buffer; the first,
  // page-faulting pass is not timed.
  auto build = [&] {
    const std::size_t json = zq::beginSyncScript(script, "api");
    api.appendJson(script);
    zq::endSyncScript(script, "api", json);
  };
  build();
  for (auto _ : state) {
    build();
    benchmark::DoNotOptimize(script.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(script.size()));
  state.counters["script_MB"] = static_cast<double>(script.size()) / (1 << 20);
}
BENCHMARK(BM_SyncScript)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

// Bytes reported: the input text escaped per iteration.
void BM_JsonEscape(benchmark::State& state) {
  const std::string text = mixedText(static_cast<std::size_t>(state.range(0)) << 20);
  zq::TextBuffer json;
  zq::appendJsonString(json, text);
  for (auto _ : state) {
    json.clear();
    zq::appendJsonString(json, text);
    benchmark::DoNotOptimize(json.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_JsonEscape)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

// Bytes reported: the call message's text read per iteration.
void BM_ReadCallMessage(benchmark::State& state) {
  const std::size_t payload = static_cast<std::size_t>(state.range(0)) << 20;
  std::string text =
      R"({"scope":"api","method":"WriteFile","params":["a.bin","data:application/octet-stream;base64,)";
  text.reserve(text.size() + payload + 16);
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::uint32_t seed = 7;
  for (std::size_t i = 0; i < payload; ++i) {
    seed = seed * 1664525u + 1013904223u;
    text.push_back(kAlphabet[(seed >> 10) % 64]);
  }
  text.append(R"(",true]})");
  zq::CallMessage message;
  for (auto _ : state) {
    if (!zq::readCallMessage(text, message)) state.SkipWithError("message not read");
    benchmark::DoNotOptimize(message.params.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadCallMessage)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
