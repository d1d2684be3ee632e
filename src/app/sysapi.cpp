/*
 * Resets the record's data fields and leaves host as it is.
 */
#include "app/sysapi.h"

namespace zq {

void SysAPI::clear() {
  DataPath.clear();
  OperativeSystem.clear();
  FileList.clear();
  ChosenFolder.clear();
  FileData.clear();
  Version = 0;
}

}  // namespace zq
