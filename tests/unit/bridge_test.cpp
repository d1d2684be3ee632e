/*
 * Follows a page's call from the window to a record and back. The window lets a text through only
 * if its document has the start origin; the binding then parses it, runs the named method and
 * evaluates a script that hands the record's JSON to the page. A text that the binding does not
 * handle goes on to the handler installed before it, so the tests set their own handler first and
 * bind afterwards. Binding evaluates scripts too, which is why tests that count the scripts of a
 * call clear the list before sending. The method list and the bind script are compared with exact
 * expected text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/sysapi.h"
#include "app/sysapi_binding.h"
#include "bridge/bind_method.h"
#include "bridge/bind_script.h"
#include "bridge/binding.h"
#include "bridge/method_list.h"
#include "window/headless/transcript_page.h"

namespace zq {
namespace {

// Both the start URL and the default caller. Its origin is the scheme, the host and the default
// port; the gate tests below change one of these at a time.
constexpr const char* kPage = "https://apps.zendrikquarv.example/zendrikquarv/index.html";

// A window that records what the host evaluates; its calls come from the
// start page unless a test names another caller.
class RecordingWindow : public Window {
 public:
  RecordingWindow() : Window(kPage) {}
  void setTitle(const std::string&) override {}
  // Keeps a copy, since the view need not outlive the call, and reports success whatever the
  // script is.
  bool eval(std::string_view script) override {
    scripts.emplace_back(script);
    return true;
  }
  void run() override {}
  void close() override {}
  std::optional<std::string> chooseFolder(const std::string&) override { return std::nullopt; }
  // Enters through deliverInvoke with a caller address, so the origin check applies to test calls
  // as well.
  void send(const std::string& text, std::string_view caller = kPage) {
    deliverInvoke(text, caller);
  }

  std::vector<std::string> scripts;
};

// A record with one method of each shape, recording its calls; its table
// takes the parameter types from the methods themselves.
class FakeRecord : public Bindable {
 public:
  // Joins the arguments into one string that a table row can state whole: "n", "d" and true give
  // "Write(n|d|true)".
  void Write(std::string_view name, std::string_view data, bool binary) {
    calls.push_back("Write(" + std::string(name) + "|" + std::string(data) + "|" +
                    (binary ? "true" : "false") + ")");
  }
  void Open() { calls.push_back("Open()"); }
  void Read(std::string_view name) { calls.push_back("Read(" + std::string(name) + ")"); }

  std::vector<MethodDef> methods() override {
    return {bindMethod("Write", *this, &FakeRecord::Write),
            bindMethod("Open", *this, &FakeRecord::Open),
            bindMethod("Read", *this, &FakeRecord::Read)};
  }
  // The JSON never changes, so the sync script after any call is a fixed text that the tests can
  // compare exactly.
  void appendJson(zq::TextBuffer& out) const override { out.append("{\"n\":1}"); }
  std::vector<std::string> calls;
};

// Every backend hands its calls over with the calling document's address;
// only the start URL's origin reaches the handlers.
TEST(WindowGate, OnlyTheStartOriginsDocumentsReachTheHandler) {
  RecordingWindow w;
  std::vector<std::string> seen;
  w.setInvokeHandler([&](Window&, std::string_view text) { seen.emplace_back(text); });
  // Path, query and fragment do not matter, nor does the case of the host, and 443 is the default
  // port of https. Another host, scheme or port is another origin, and an address without a usable
  // origin is refused.
  const std::pair<const char*, bool> callers[] = {
      {kPage, true},
      {"https://apps.zendrikquarv.example/other/page.html?x#y", true},
      {"https://APPS.zendrikquarv.example:443/", true},
      {"https://ads.example/banner", false},
      {"http://apps.zendrikquarv.example/zendrikquarv/index.html", false},
      {"https://apps.zendrikquarv.example:8443/", false},
      {"about:blank", false},
      {"", false},  // the backend could not tell
  };
  std::vector<std::string> expected;
  for (const auto& [caller, reaches] : callers) {
    // The text sent is the caller's own address, so the list of seen texts names the callers that
    // got through.
    w.send(caller, caller);
    if (reaches) expected.emplace_back(caller);
  }
  EXPECT_EQ(seen, expected);
}

// The headless window's scripts go only where its document is of the start
// origin, like the other windows'.
TEST(WindowGate, HeadlessScriptsReachOnlyTheStartOriginsDocument) {
  for (const auto& [document, reaches] : {std::pair<const char*, bool>{kPage, true},
                                          {"https://ads.example/banner", false},
                                          {"about:blank", false}}) {
    WindowSettings settings;
    settings.url = kPage;
    HeadlessOptions options;
    options.documentUrl = document;
    std::vector<std::string> seen;
    // The callback is set before the options move into the window. It refers to the list declared
    // above, which outlives the window.
    options.onEval = [&seen](std::string_view script) { seen.emplace_back(script); };
    HeadlessWindow w(settings, std::move(options),
                     std::make_unique<TranscriptPage>(std::vector<std::string>{}));
    // A refused script shows in two ways: eval returns false and the callback is not called.
    EXPECT_EQ(w.eval("api.data = 1"), reaches) << document;
    EXPECT_EQ(seen.size(), reaches ? 1u : 0u) << document;
  }
}

TEST(MethodList, SysApiOrderNamesAndArgumentLists) {
  SysAPI api;
  std::vector<MethodEntry> list = buildMethodList(SysApiBindable(api).methods());
  std::vector<std::string> rows;
  // A row is the host's name, the page's name (first letter in lower case) and one argument a0,
  // a1, ... per parameter. A method without parameters leaves an empty list, hence the space at
  // the end of "OpenDataFolder openDataFolder ".
  for (const MethodEntry& m : list) rows.push_back(m.name + " " + m.pageName + " " + m.argList);
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "MoveFile moveFile a0,a1",
                      "OpenBrowser openBrowser a0",
                      "OpenDataFolder openDataFolder ",
                      "PromptForFolder promptForFolder ",
                      "ReadDirectory readDirectory a0",
                      "ReadFile readFile a0",
                      "UnzipFile unzipFile a0",
                      "WriteFile writeFile a0,a1,a2",
                  }));
}

TEST(BindScript, ExactTextForTheRecord) {
  SysAPI api;
  std::string script = buildBindScript("api", buildMethodList(SysApiBindable(api).methods()));
  // The totals follow from the form of the script. The opening part has 4 line breaks and 1 tab,
  // each of the 8 methods adds 4 line breaks and 1 tab, and one line break closes the script: 4 +
  // 32 + 1 = 37 and 1 + 8 = 9. A method added, removed or renamed in SysAPI changes the numbers
  // here.
  EXPECT_EQ(script.size(), 1105u);
  EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 37);
  EXPECT_EQ(std::count(script.begin(), script.end(), '\t'), 9);
  EXPECT_EQ(script.find('\r'), std::string::npos);
  const std::string head =
      "\nif (typeof api === 'undefined') {\n\tapi = {};\n}\n"
      "\napi.moveFile = function(a0,a1) {\n"
      "\twindow.external.invoke(JSON.stringify({scope: \"api\", method: \"MoveFile\", "
      "params: [a0,a1]}));\n};\n"
      "\napi.openBrowser = function(a0) {\n";
  EXPECT_EQ(script.substr(0, head.size()), head);
  EXPECT_NE(script.find("\napi.openDataFolder = function() {\n\twindow.external.invoke("
                        "JSON.stringify({scope: \"api\", method: \"OpenDataFolder\", "
                        "params: []}));\n};\n"),
            std::string::npos);
  const std::string tail =
      "\napi.writeFile = function(a0,a1,a2) {\n"
      "\twindow.external.invoke(JSON.stringify({scope: \"api\", method: \"WriteFile\", "
      "params: [a0,a1,a2]}));\n};\n\n";
  EXPECT_EQ(script.substr(script.size() - tail.size()), tail);
}

struct CallCase {
  const char* text;
  const char* call;  // nullptr: not handled
};

class CallHandling : public ::testing::TestWithParam<CallCase> {};

TEST_P(CallHandling, RunsTheMethodOrPassesTheTextOn) {
  RecordingWindow w;
  std::vector<std::string> passedOn;
  // Installed before the record is bound, so this is the handler that gets what the binding does
  // not take.
  w.setInvokeHandler([&passedOn](Window&, std::string_view text) { passedOn.emplace_back(text); });
  auto record = std::make_shared<FakeRecord>();
  bindRecord(w, "api", record);
  // Drops the scripts that binding itself evaluated; what the list holds afterwards comes from the
  // call alone.
  w.scripts.clear();

  const CallCase& c = GetParam();
  w.send(c.text);
  if (c.call == nullptr) {
    EXPECT_TRUE(record->calls.empty());
    EXPECT_TRUE(w.scripts.empty()) << "an unhandled text leaves no trace";
    EXPECT_EQ(passedOn, std::vector<std::string>{c.text}) << "passed on unchanged";
  } else {
    EXPECT_EQ(record->calls, std::vector<std::string>{c.call});
    // One call gives one script, with the JSON in it twice: once as api.data and once as the
    // argument of api.render, if the page has such a function.
    EXPECT_EQ(w.scripts, std::vector<std::string>{
                             "api.data={\"n\":1};if(api.render){api.render({\"n\":1});}"});
    EXPECT_TRUE(passedOn.empty());
  }
}

// The rules behind the rows: null stands for an empty string or for false, surplus parameters are
// ignored and missing ones refuse the call. Values are not converted, so neither "true" nor 1 is a
// bool and 42 is not a string. Keys match in any case, but the scope and method values must match
// exactly. Of two equal keys the last one wins, so "Read" followed by "Open" runs Open. Anything
// that is not one complete JSON object, such as a text with a trailing comma or with words after
// the brace, is passed on.
INSTANTIATE_TEST_SUITE_P(
    Table, CallHandling,
    ::testing::Values(
        CallCase{R"({"scope":"api","method":"Read","params":["a.txt"]})", "Read(a.txt)"},
        CallCase{R"( {"scope":"api","method":"Read","params":["x"]} )", "Read(x)"},
        CallCase{R"({"scope":"api","method":"Read","params":[null]})", "Read()"},
        CallCase{R"({"scope":"api","method":"Read","params":["a","extra",{"x":[1]}]})", "Read(a)"},
        CallCase{R"({"scope":"api","method":"Write","params":["n","d"]})", nullptr},
        CallCase{R"({"scope":"api","method":"Write","params":["n","d",null]})", "Write(n|d|false)"},
        CallCase{R"({"scope":"api","method":"Write","params":["n","d",true]})", "Write(n|d|true)"},
        CallCase{R"({"scope":"api","method":"Write","params":["n","d","true"]})", nullptr},
        CallCase{R"({"scope":"api","method":"Write","params":["n","d",1]})", nullptr},
        CallCase{R"({"scope":"api","method":"Open"})", "Open()"},
        CallCase{R"({"scope":"api","method":"Open","params":null})", "Open()"},
        CallCase{R"({"SCOPE":"api","Method":"Read","PARAMS":["k"]})", "Read(k)"},
        CallCase{R"({"scope":"api","method":"Read","method":"Open","params":["z"]})", "Open()"},
        CallCase{R"({"scope":"api","method":"Read","params":["a\"b\\c\u0041"]})", "Read(a\"b\\cA)"},
        CallCase{R"({"scope":"api","method":"Read","params":[42]})", nullptr},
        CallCase{R"({"scope":"api","method":"Read","params":[["a"]]})", nullptr},
        CallCase{R"({"scope":"api","method":"read","params":["a"]})", nullptr},
        CallCase{R"({"scope":"API","method":"Read","params":["a"]})", nullptr},
        CallCase{R"({"method":"Read","params":["a"]})", nullptr},
        CallCase{R"({"scope":"api","method":"Read","params":[]})", nullptr},
        CallCase{R"({"scope":"api","method":"Read","params":{"0":"a"}})", nullptr},
        CallCase{R"({"scope":"api","method":7,"params":["a"]})", nullptr},
        CallCase{R"({"scope":"api","method":"Read","params":["a"]} x)", nullptr},
        CallCase{R"({"scope":"api","method":"Read","params":["a",]})", nullptr},
        CallCase{R"(["api","Read",["a"]])", nullptr}, CallCase{"null", nullptr},
        CallCase{"init", nullptr}, CallCase{"", nullptr}));

TEST(Binding, SecondBindingHandlesEachCallOnce) {
  RecordingWindow w;
  int reachedBase = 0;
  w.setInvokeHandler([&reachedBase](Window&, std::string_view) { ++reachedBase; });
  auto record = std::make_shared<FakeRecord>();
  bindRecord(w, "api", record);
  // The same record under the same name again: a call must still run once and sync once, and a
  // text that is not a call must reach the first handler once.
  bindRecord(w, "api", record);
  w.scripts.clear();
  w.send(R"({"scope":"api","method":"Open","params":[]})");
  EXPECT_EQ(record->calls.size(), 1u);
  EXPECT_EQ(w.scripts.size(), 1u) << "exactly one sync script";
  w.send("init");
  EXPECT_EQ(reachedBase, 1) << "texts no binding handles reach the oldest handler";
}

// A record adapter like the host's: a new one for every handshake, all of
// them for the same record.
class Adapter : public Bindable {
 public:
  explicit Adapter(FakeRecord& record) : record_(record) {}
  std::vector<MethodDef> methods() override { return record_.methods(); }
  void appendJson(zq::TextBuffer& out) const override { record_.appendJson(out); }
  // Gives the address of the record, not of the adapter, so that two adapters for one record count
  // as the same binding. With an address of its own, each new adapter would look like a different
  // record.
  const void* identity() const override { return &record_; }

 private:
  // Not owned: the record has to outlive the last call that goes through the adapter.
  FakeRecord& record_;
};

TEST(Binding, RebindingTheSameRecordReplacesItsPlaceInTheChain) {
  RecordingWindow w;
  std::vector<std::string> reachedBase;
  const char* baseStack = nullptr;
  w.setInvokeHandler([&](Window&, std::string_view text) {
    char here = 0;
    // The address of a local variable marks how deep the stack is when the handler runs; only the
    // address is used later, not the variable.
    baseStack = &here;
    reachedBase.emplace_back(text);
  });
  FakeRecord record;
  // A new adapter each time, so only the shared identity can tell the binding that the record is
  // already there.
  for (int i = 0; i < 20000; ++i) bindRecord(w, "api", std::make_shared<Adapter>(record));
  // The scope fits no binding, so the text has to pass through every layer to reach the oldest
  // handler.
  const std::string unhandled = R"({"scope":"other","method":"Open"})";
  w.scripts.clear();
  char top = 0;
  w.send(unhandled);
  EXPECT_EQ(reachedBase, std::vector<std::string>{unhandled}) << "passed on unchanged";
  EXPECT_TRUE(w.scripts.empty());
  // 20,000 stacked layers put the oldest handler megabytes down the stack;
  // one layer, a few hundred bytes.
  ASSERT_NE(baseStack, nullptr);
  // The stack grows downwards here, so the difference is the number of bytes between this frame
  // and the handler. The limit is 16384 bytes, which 20,000 layers would exceed even at one byte
  // each. A negative difference would become a huge number in the cast and fail as well.
  EXPECT_LT(static_cast<std::size_t>(&top - baseStack), std::size_t{16} << 10);
  w.send(R"({"scope":"api","method":"Open","params":[]})");
  EXPECT_EQ(record.calls, std::vector<std::string>{"Open()"});
  EXPECT_EQ(w.scripts.size(), 1u) << "exactly one sync script";
}

TEST(Binding, ChainGrowsOnlyWithDifferentBindings) {
  // Each row binds in turn: (object name, record); a call to every name
  // afterwards must run exactly once per record bound under it.
  RecordingWindow w;
  int reachedBase = 0;
  w.setInvokeHandler([&reachedBase](Window&, std::string_view) { ++reachedBase; });
  FakeRecord first, second;
  bindRecord(w, "api", std::make_shared<Adapter>(first));
  bindRecord(w, "ext", std::make_shared<Adapter>(second));
  bindRecord(w, "api", std::make_shared<Adapter>(first));  // replaces the first, behind "ext"
  // By now each name has been bound twice, but only two different bindings exist, so each record
  // below must show a single call.
  bindRecord(w, "ext", std::make_shared<Adapter>(second));
  w.send(R"({"scope":"api","method":"Open"})");
  w.send(R"({"scope":"ext","method":"Read","params":["x"]})");
  // Fits neither binding, so it passes both layers and must arrive at the oldest handler once.
  w.send("init");
  EXPECT_EQ(first.calls, std::vector<std::string>{"Open()"});
  EXPECT_EQ(second.calls, std::vector<std::string>{"Read(x)"});
  EXPECT_EQ(reachedBase, 1);
}

TEST(Binding, InstallsBindScriptThenSync) {
  RecordingWindow w;
  auto record = std::make_shared<FakeRecord>();
  bindRecord(w, "api", record);
  // Binding alone evaluates both scripts, before any call. The order matters: the first creates
  // the api object if the page has none, and the second assigns to api.data, which would fail in a
  // page without that object.
  ASSERT_EQ(w.scripts.size(), 2u);
  // Searching backwards from position 0 can match only at the very start, so this tests what the
  // script begins with.
  EXPECT_EQ(w.scripts[0].rfind("\nif (typeof api === 'undefined') {", 0), 0u);
  EXPECT_EQ(w.scripts[1], "api.data={\"n\":1};if(api.render){api.render({\"n\":1});}");
}

}  // namespace
}  // namespace zq
