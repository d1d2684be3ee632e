/*
 * Writes the record as one JSON object onto the end of a buffer, passing each value through the
 * JSON writers between fixed keys.
 */
#include "app/sysapi.h"
#include "core/json_writer.h"

namespace zq {

// The 128 covers what is not field text: 83 bytes of keys and punctuation, 10 quotes and at most
// 20 characters of Version make 113.
void SysAPI::appendJson(TextBuffer& out) const {
  // Reserve for the case without escapes, so a reused buffer rarely grows.
  out.reserve(out.size() + DataPath.size() + OperativeSystem.size() + FileList.size() +
              ChosenFolder.size() + FileData.size() + 128);
  out.append("{\"DataPath\":");
  appendJsonString(out, DataPath);
  out.append(",\"OperativeSystem\":");
  appendJsonString(out, OperativeSystem);
  out.append(",\"FileList\":");
  appendJsonString(out, FileList);
  out.append(",\"ChosenFolder\":");
  appendJsonString(out, ChosenFolder);
  out.append(",\"FileData\":");
  appendJsonString(out, FileData);
  out.append(",\"Version\":");
  appendJsonInt(out, Version);
  out.append('}');
}

}  // namespace zq
