/*
 * Turns method definitions into sorted entries that carry what the bind script prints and what the
 * call handler checks and runs.
 */
#include "bridge/method_list.h"

#include <algorithm>

namespace zq {

std::vector<MethodEntry> buildMethodList(std::vector<MethodDef> defs) {
  std::sort(defs.begin(), defs.end(),
            [](const MethodDef& a, const MethodDef& b) { return a.name < b.name; });
  std::vector<MethodEntry> list;
  list.reserve(defs.size());
  for (MethodDef& def : defs) {
    MethodEntry entry;
    entry.name = def.name;
    entry.pageName = def.name;
    // Only an ASCII capital is lowered; an empty name or one like "_Move" stays as it is.
    if (!entry.pageName.empty() && entry.pageName[0] >= 'A' && entry.pageName[0] <= 'Z') {
      entry.pageName[0] = static_cast<char>(entry.pageName[0] - 'A' + 'a');
    }
    // Two parameters give "a0,a1", used both as the function's parameters and as the params array.
    for (size_t i = 0; i < def.params.size(); ++i) {
      if (i > 0) entry.argList += ',';
      entry.argList += 'a';
      entry.argList += std::to_string(i);
    }
    entry.params = std::move(def.params);
    entry.call = std::move(def.call);
    list.push_back(std::move(entry));
  }
  return list;
}

}  // namespace zq
