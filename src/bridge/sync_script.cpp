/*
 * Writes the script around a JSON text that the caller appends between the two calls, then repeats
 * that text as the argument of render.
 */
#include "bridge/sync_script.h"

namespace zq {

std::size_t beginSyncScript(TextBuffer& out, std::string_view objectName) {
  out.clear();
  out.append(objectName).append(".data=");
  return out.size();
}

void endSyncScript(TextBuffer& out, std::string_view objectName, std::size_t jsonStart) {
  constexpr std::string_view kIf = ";if(";
  constexpr std::string_view kRender = ".render){";
  constexpr std::string_view kCall = ".render(";
  constexpr std::string_view kEnd = ");}";
  // Measured before anything else is appended, while the JSON is still the buffer's tail. With the
  // name "app" it starts at 9, after "app.data=".
  const std::size_t jsonSize = out.size() - jsonStart;
  // One reservation for the rest, so the copy below never moves the buffer
  // twice.
  out.reserve(out.size() + kIf.size() + 2 * objectName.size() + kRender.size() + kCall.size() +
              jsonSize + kEnd.size());
  out.append(kIf).append(objectName).append(kRender);
  out.append(objectName).append(kCall).appendOwn(jsonStart, jsonSize).append(kEnd);
}

}  // namespace zq
