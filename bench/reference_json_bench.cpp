// The reference for the sync step: the same record written by a generic JSON
// writer (RapidJSON's Writer, which escapes only what JSON itself needs), and
// the call message read by its DOM parser. Run beside sync_script_bench.
#include <benchmark/benchmark.h>

// The library's vector paths for string scanning, as the host's own code
// uses vectors too.
#define RAPIDJSON_SSE2
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "mixed_text.h"

namespace {

using zq::bench::mixedText;

void writeRecord(rapidjson::Writer<rapidjson::StringBuffer>& w, const std::string& fileData) {
  w.StartObject();
  w.Key("DataPath");
  w.String("C:\\Users\\owner\\AppData\\Local\\ZendrikQuarv\\");
  w.Key("OperativeSystem");
  w.String("windows");
  w.Key("FileList");
  w.String("a.txt\nb.zip\n");
  w.Key("ChosenFolder");
  w.String("");
  w.Key("FileData");
  w.String(fileData.data(), static_cast<rapidjson::SizeType>(fileData.size()));
  w.Key("Version");
  w.Int64(8);
  w.EndObject();
}

// Bytes reported: the sync script's size (the JSON twice plus the script
// around it), built the same way as the host's: JSON, then the script text.
void BM_ReferenceSyncScript(benchmark::State& state) {
  const std::string fileData = mixedText(static_cast<std::size_t>(state.range(0)) << 20);
  rapidjson::StringBuffer buffer;
  std::string script;
  auto build = [&] {
    buffer.Clear();
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    writeRecord(w, fileData);
    const std::string_view json(buffer.GetString(), buffer.GetSize());
    script.clear();
    script.append("api.data=").append(json).append(";if(api.render){api.render(");
    script.append(json).append(");}");
  };
  // Its buffers are reused as the host's are; the first, page-faulting pass
  // is not timed.
  build();
  for (auto _ : state) {
    build();
    benchmark::DoNotOptimize(script.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(script.size()));
}
BENCHMARK(BM_ReferenceSyncScript)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

// Bytes reported: the call message's text read per iteration.
void BM_ReferenceReadCallMessage(benchmark::State& state) {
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
  // Each message gets a document of its own, as a reader of separate
  // messages has; one untimed parse first.
  {
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseValidateEncodingFlag>(text.data(), text.size());
  }
  for (auto _ : state) {
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseValidateEncodingFlag>(text.data(), text.size());
    if (doc.HasParseError()) state.SkipWithError("message not read");
    benchmark::DoNotOptimize(&doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReferenceReadCallMessage)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
