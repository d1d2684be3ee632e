#include "bridge/sync_script.h"

namespace zq {

void buildSyncScript(std::string& out, std::string_view objectName, std::string_view json) {
  constexpr std::string_view kData = ".data=";
  constexpr std::string_view kIf = ";if(";
  constexpr std::string_view kRender = ".render){";
  constexpr std::string_view kCall = ".render(";
  constexpr std::string_view kEnd = ");}";
  out.clear();
  out.reserve(4 * objectName.size() + 2 * json.size() + kData.size() + kIf.size() + kRender.size() +
              kCall.size() + kEnd.size());
  out.append(objectName).append(kData).append(json);
  out.append(kIf).append(objectName).append(kRender);
  out.append(objectName).append(kCall).append(json).append(kEnd);
}

}  // namespace zq
