/*
 * Pins the exact text of the script that hands the SysAPI record to the page. The record appends
 * itself as JSON to a TextBuffer; beginSyncScript writes what comes before that JSON and
 * endSyncScript what follows, so the three calls must run in this order on one buffer.
 */
#include "bridge/sync_script.h"

#include <gtest/gtest.h>

#include <string>

#include "app/sysapi.h"

namespace {

zq::SysAPI firstStartRecord() {
  zq::SysAPI api;
  api.DataPath = "C:\\Users\\owner\\AppData\\Local\\ZendrikQuarv\\";
  api.OperativeSystem = "windows";
  api.Version = 8;
  return api;
}

TEST(RecordJson, FirstStartRecord) {
  zq::TextBuffer json;
  firstStartRecord().appendJson(json);
  EXPECT_EQ(json.view(),
            R"({"DataPath":"C:\\Users\\owner\\AppData\\Local\\ZendrikQuarv\\",)"
            R"("OperativeSystem":"windows","FileList":"","ChosenFolder":"","FileData":"",)"
            R"("Version":8})");
}

TEST(RecordJson, EveryFieldEscapedInPlace) {
  zq::SysAPI api = firstStartRecord();
  api.FileList = "a.txt\nb<c>.zip\n";
  api.ChosenFolder = "D:\\x & y";
  api.FileData = "</script>\xE2\x80\xA8\xFF\"";
  api.Version = -3;
  zq::TextBuffer json;
  json.append("keep:");
  api.appendJson(json);
  EXPECT_EQ(json.view(), R"(keep:{"DataPath":"C:\\Users\\owner\\AppData\\Local\\ZendrikQuarv\\",)"
                         R"("OperativeSystem":"windows","FileList":"a.txt\nb\u003cc\u003e.zip\n",)"
                         R"("ChosenFolder":"D:\\x \u0026 y",)"
                         R"("FileData":"\u003c/script\u003e\u2028\ufffd\"","Version":-3})");
}

TEST(SyncScript, ExactTextForFirstStartRecord) {
  zq::TextBuffer script;
  script.append("stale content that must go");
  // beginSyncScript drops the old content and returns where the JSON will start. endSyncScript
  // needs that offset to repeat the JSON as the argument of render.
  const std::size_t start = zq::beginSyncScript(script, "api");
  firstStartRecord().appendJson(script);
  zq::endSyncScript(script, "api", start);
  const std::string expectedJson =
      R"({"DataPath":"C:\\Users\\owner\\AppData\\Local\\ZendrikQuarv\\",)"
      R"("OperativeSystem":"windows","FileList":"","ChosenFolder":"","FileData":"",)"
      R"("Version":8})";
  EXPECT_EQ(script.view(),
            "api.data=" + expectedJson + ";if(api.render){api.render(" + expectedJson + ");}");
}

TEST(SyncScript, ObjectNameInsertedUnchanged) {
  zq::TextBuffer script;
  const std::size_t start = zq::beginSyncScript(script, "host.bridge");
  script.append("{}");
  zq::endSyncScript(script, "host.bridge", start);
  EXPECT_EQ(script.view(), "host.bridge.data={};if(host.bridge.render){host.bridge.render({});}");
}

}  // namespace
