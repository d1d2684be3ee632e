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
  std::string json;
  firstStartRecord().appendJson(json);
  EXPECT_EQ(json, R"({"DataPath":"C:\\Users\\owner\\AppData\\Local\\ZendrikQuarv\\",)"
                  R"("OperativeSystem":"windows","FileList":"","ChosenFolder":"","FileData":"",)"
                  R"("Version":8})");
}

TEST(RecordJson, EveryFieldEscapedInPlace) {
  zq::SysAPI api = firstStartRecord();
  api.FileList = "a.txt\nb<c>.zip\n";
  api.ChosenFolder = "D:\\x & y";
  api.FileData = "</script>\xE2\x80\xA8\xFF\"";
  api.Version = -3;
  std::string json = "keep:";
  api.appendJson(json);
  EXPECT_EQ(json, R"(keep:{"DataPath":"C:\\Users\\owner\\AppData\\Local\\ZendrikQuarv\\",)"
                  R"("OperativeSystem":"windows","FileList":"a.txt\nb\u003cc\u003e.zip\n",)"
                  R"("ChosenFolder":"D:\\x \u0026 y",)"
                  R"("FileData":"\u003c/script\u003e\u2028\ufffd\"","Version":-3})");
}

TEST(SyncScript, ExactTextForFirstStartRecord) {
  std::string json;
  firstStartRecord().appendJson(json);
  std::string script = "stale content that must go";
  zq::buildSyncScript(script, "api", json);
  const std::string expectedJson =
      R"({"DataPath":"C:\\Users\\owner\\AppData\\Local\\ZendrikQuarv\\",)"
      R"("OperativeSystem":"windows","FileList":"","ChosenFolder":"","FileData":"",)"
      R"("Version":8})";
  EXPECT_EQ(script,
            "api.data=" + expectedJson + ";if(api.render){api.render(" + expectedJson + ");}");
}

TEST(SyncScript, ObjectNameInsertedUnchanged) {
  std::string script;
  zq::buildSyncScript(script, "host.bridge", "{}");
  EXPECT_EQ(script, "host.bridge.data={};if(host.bridge.render){host.bridge.render({});}");
}

}  // namespace
