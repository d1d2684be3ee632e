#include "app/functions/list_files.h"

#include <algorithm>

#include "platform/fs.h"

namespace zq {

Error DoListFiles(const std::string& path, std::vector<std::string>& names) {
  if (Error e = platform::listFolder(path, names)) {
    names.clear();
    return e;
  }
  // std::string orders by unsigned byte values, with no collation.
  std::sort(names.begin(), names.end());
  return {};
}

}  // namespace zq
