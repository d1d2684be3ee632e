/*
 * Runs small pages in a JavaScript engine and checks what the "init" message sets off, mainly
 * through the console output. The page sends the message, the host merges its data and methods
 * into the page's api object, and then render and init are called. The remaining tests cover
 * messages that are ignored, reloading, escaping of record texts and callbacks that throw.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "harness.h"

namespace zq::test {
namespace {

TEST(PageHandshake, OrderAndPageMembersKept) {
  ScratchDir home;
  RunResult r = runPage(R"JS(
    var api = {
      marker: 'kept',
      readFileOnSuccess: function () {},
      render: function (data) { console.log('render', typeof data, data === api.data); }
    };
    function init() {
      console.log('init', api.data.Version, api.data.OperativeSystem,
                  api.data.DataPath.slice(-1), api.marker, typeof api.readFileOnSuccess,
                  typeof api.writeFile, typeof api.moveFile);
    }
    console.log('sending');
    var result = window.external.invoke('init');
    console.log('returned', result);
  )JS",
                        {home.path()});
  EXPECT_EQ(r.exitStatus, 0);
  // invoke() returns before the host's scripts run, so "returned" precedes "render". The object
  // given to render is not api.data itself, hence false. The page's own members survive beside the
  // added methods.
  EXPECT_EQ(r.output,
            "sending\n"
            "returned undefined\n"
            "render object false\n"
            "init 8 linux / kept function function function\n");
}

TEST(PageHandshake, PageWithoutApiGetsTheMethodsAndData) {
  ScratchDir home;
  // The names are sorted so that the order of insertion does not matter, yet the full list is
  // compared: a method added to the bridge changes this output.
  RunResult r = runPage(R"JS(
    function init() {
      var names = [];
      for (var k in api) names.push(k + ':' + typeof api[k]);
      names.sort();
      console.log(names.join(' '));
    }
    window.external.invoke('init');
  )JS",
                        {home.path()});
  EXPECT_EQ(r.output,
            "data:object moveFile:function openBrowser:function openDataFolder:function "
            "promptForFolder:function readDirectory:function readFile:function "
            "unzipFile:function writeFile:function\n");
}

TEST(PageHandshake, InvokeWithoutExactlyOneStringDoesNothing) {
  ScratchDir home;
  // The fifth call sends the word with JSON quotes around it, which is not the handshake text. The
  // sixth is a well-formed request, but it comes before any handshake and so has no effect.
  RunResult r = runPage(R"JS(
    window.external.invoke(42);
    window.external.invoke();
    window.external.invoke('init', 'init');
    window.external.invoke(null);
    window.external.invoke(JSON.stringify('init'));
    window.external.invoke('{"scope":"api","method":"PromptForFolder","params":[]}');
    console.log('done');
  )JS",
                        {home.path()});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.output, "done\n");
  EXPECT_TRUE(r.scripts.empty());
}

TEST(PageHandshake, TextEndsAtItsFirstNul) {
  ScratchDir home;
  // The doubled backslash leaves the escape for the page's engine to turn into NUL; the host then
  // sees only "init".
  RunResult r = runPage(
      "function init(){ console.log('bound'); }\n"
      "window.external.invoke('init\\u0000tail');\n",
      {home.path()});
  EXPECT_EQ(r.output, "bound\n");
}

TEST(PageHandshake, ReloadLosesTheObjectButKeepsTheRecord) {
  ScratchDir home;
  // The test on ChosenFolder ends the cycle: it is empty in the first document, which prompts and
  // reloads, and "/tmp" in the second, which closes the window.
  RunResult r = runPage(R"JS(
    var api = { render: function (d) { console.log('render', d.ChosenFolder.length > 0); } };
    function init() {
      console.log('init', typeof api.marker, api.data.ChosenFolder);
      if (api.data.ChosenFolder === '') {
        api.marker = 1;
        api.promptForFolder();
        location.reload();
      } else {
        window.close();
      }
    }
    window.external.invoke('init');
  )JS",
                        {home.path(), {std::string("/tmp")}});
  EXPECT_EQ(r.exitStatus, 0);
  // The new document has a fresh global object (no marker) and binds again;
  // the record keeps the choice made in the first one.
  EXPECT_EQ(r.output,
            "render false\n"
            "init undefined \n"
            "render true\n"
            "render true\n"
            "init undefined /tmp\n");
}

TEST(PageHandshake, RecordTextsReachThePageExactly) {
  ScratchDir scratch;
  // Holds characters that are special in HTML, JSON or script text. The page must print them
  // unchanged, although the script carries them as escapes.
  std::string home = scratch.path() + "/a<b>&c \u2028 \"q\" \\ d";
  std::filesystem::create_directories(home);
  RunResult r = runPage(R"JS(
    function init() { console.log(api.data.DataPath); }
    window.external.invoke('init');
  )JS",
                        {home});
  EXPECT_EQ(r.output, home + "/.local/share/ZendrikQuarv/\n");
  ASSERT_GE(r.scripts.size(), 2u);
  EXPECT_NE(r.scripts[1].find("a\\u003cb\\u003e\\u0026c \\u2028 \\\"q\\\" \\\\ d"),
            std::string::npos)
      << r.scripts[1];
}

TEST(PageHandshake, ThrowingCallbacksDoNotStopTheHost) {
  ScratchDir home;
  // No folder answer is supplied, so the prompt fails and the callback throws. The sync still
  // renders, and init continues after its call.
  RunResult r = runPage(R"JS(
    var api = {
      promptForFolderOnError: function () { throw new Error('boom'); },
      render: function () { console.log('render'); }
    };
    function init() { api.promptForFolder(); console.log('after'); }
    window.external.invoke('init');
  )JS",
                        {home.path()});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.output, "render\nrender\nafter\n");
}

}  // namespace
}  // namespace zq::test
