// Call handling against an independent JSON parser: a text is handled exactly
// when it is a JSON object (or null) whose fields have the right kinds, the
// scope is "api", the method names an entry and the parameters convert; the
// arguments the method receives are the values that parser reads.
#include <rapidjson/document.h>
#include <rapidjson/memorystream.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/binding.h"
#include "core/call_message.h"
#include "fuzz_check.h"
#include "window/window.h"

namespace zq {
namespace {

class QuietWindow final : public Window {
 public:
  QuietWindow() : Window("https://app.example/") {}
  void setTitle(const std::string&) override {}
  bool eval(std::string_view) override {
    ++evals;
    return true;
  }
  void run() override {}
  void close() override {}
  std::optional<std::string> chooseFolder(const std::string&) override { return std::nullopt; }
  int evals = 0;
};

struct Call {
  std::string method;
  std::vector<std::string> texts;
  std::vector<bool> flags;
};

class FuzzRecord final : public Bindable {
 public:
  std::vector<MethodDef> methods() override {
    auto record = [this](std::string name) {
      return [this, name](const std::vector<ArgValue>& args) {
        Call c{name, {}, {}};
        for (const ArgValue& a : args) {
          c.texts.emplace_back(a.text);
          c.flags.push_back(a.flag);
        }
        calls.push_back(std::move(c));
      };
    };
    return {{"WriteFile", {ParamType::Text, ParamType::Text, ParamType::Flag}, record("WriteFile")},
            {"OpenDataFolder", {}, record("OpenDataFolder")},
            {"Toggle", {ParamType::Flag}, record("Toggle")},
            {"ReadFile", {ParamType::Text}, record("ReadFile")}};
  }
  void appendJson(zq::TextBuffer& out) const override { out.append("{}"); }
  std::vector<Call> calls;
};

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

using Value = rapidjson::Value;

// The value a field takes: the last member under its exact key, else the
// last under any spelling; nullptr when absent. `kindOk` is false when any
// spelling carries a value of the wrong kind.
const Value* field(const Value& object, std::string_view key, bool (*kindOk)(const Value&),
                   bool& ok) {
  const Value* exact = nullptr;
  const Value* other = nullptr;
  for (auto m = object.MemberBegin(); m != object.MemberEnd(); ++m) {
    const std::string_view name(m->name.GetString(), m->name.GetStringLength());
    if (!equalsIgnoringCase(name, key)) continue;
    if (!kindOk(m->value)) ok = false;
    (name == key ? exact : other) = &m->value;
  }
  return exact ? exact : other;
}

bool textKind(const Value& v) { return v.IsNull() || v.IsString(); }
bool listKind(const Value& v) { return v.IsNull() || v.IsArray(); }

// The parser writes a \u escape of a lone surrogate as its 3-byte form; the
// host reads it as U+FFFD.
std::string textOf(const Value* v) {
  if (!v || !v->IsString()) return {};
  const std::string raw(v->GetString(), v->GetStringLength());
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const auto c = static_cast<unsigned char>(raw[i]);
    const auto next = i + 1 < raw.size() ? static_cast<unsigned char>(raw[i + 1]) : 0;
    if (c == 0xED && next >= 0xA0 && next <= 0xBF && i + 2 < raw.size()) {
      out += "\xEF\xBF\xBD";
      i += 2;
    } else {
      out += raw[i];
    }
  }
  return out;
}

struct Expected {
  bool handled = false;
  Call call;
};

Expected expect(const Value& doc, const std::vector<MethodEntry>& methods) {
  Expected out;
  if (!doc.IsObject()) return out;  // null is a message with empty fields: never handled
  bool ok = true;
  const Value* scope = field(doc, "scope", textKind, ok);
  const Value* method = field(doc, "method", textKind, ok);
  const Value* params = field(doc, "params", listKind, ok);
  if (!ok || textOf(scope) != "api") return out;
  const std::string name = textOf(method);
  const MethodEntry* entry = nullptr;
  for (const MethodEntry& m : methods) {
    if (m.name == name) {
      entry = &m;
      break;
    }
  }
  if (!entry) return out;
  const rapidjson::SizeType given = params && params->IsArray() ? params->Size() : 0;
  if (given < entry->params.size()) return out;
  out.call.method = name;
  for (std::size_t i = 0; i < entry->params.size(); ++i) {
    const Value& v = (*params)[static_cast<rapidjson::SizeType>(i)];
    std::string text;
    bool flag = false;
    if (entry->params[i] == ParamType::Text) {
      if (!textKind(v)) return out;
      text = textOf(&v);
    } else {
      if (!v.IsNull() && !v.IsBool()) return out;
      flag = v.IsBool() && v.GetBool();
    }
    out.call.texts.push_back(text);
    out.call.flags.push_back(flag);
  }
  out.handled = true;
  return out;
}

}  // namespace
}  // namespace zq

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zq;
  const std::string text(reinterpret_cast<const char*>(data), size);

  CallMessage message;
  const bool read = readCallMessage(text, message);

  auto record = std::make_shared<FuzzRecord>();
  QuietWindow w;
  Binding binding("api", record, buildMethodList(record->methods()));
  const bool handled = binding.handle(w, text);
  FUZZ_CHECK(!handled || read);
  FUZZ_CHECK(handled == (record->calls.size() == 1));
  FUZZ_CHECK(w.evals == (handled ? 1 : 0));  // the sync step and nothing else

  // A plain memory stream: the parser's default one skips any byte of a
  // byte-order mark, even a stray one, which no JSON text begins with.
  rapidjson::Document doc;
  rapidjson::MemoryStream stream(text.data(), text.size());
  doc.ParseStream<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(stream);
  // The parser takes a NUL byte for the end of the text; no JSON text holds
  // one outside a string, and none inside one either (it must be escaped).
  if (text.find('\0') != std::string::npos) {
    FUZZ_CHECK(!read);
    return 0;
  }
  if (doc.HasParseError()) {
    // Numbers beyond a double and \u escapes of lone surrogates are valid
    // JSON that this parser refuses; everything else it refuses is invalid.
    const auto code = doc.GetParseError();
    if (code != rapidjson::kParseErrorNumberTooBig &&
        code != rapidjson::kParseErrorStringUnicodeSurrogateInvalid) {
      FUZZ_CHECK(!read);
    }
    return 0;
  }
  FUZZ_CHECK(!read || doc.IsObject() || doc.IsNull());
  const Expected want = expect(doc, binding.methods());
  // The reader refuses nesting beyond its depth limit, which takes a longer
  // text than this; below it both must agree exactly.
  if (size < 1000) FUZZ_CHECK(handled == want.handled);
  if (handled && want.handled) {
    const Call& got = record->calls.front();
    FUZZ_CHECK(got.method == want.call.method);
    FUZZ_CHECK(got.texts == want.call.texts);
    FUZZ_CHECK(got.flags == want.call.flags);
  }
  return 0;
}
