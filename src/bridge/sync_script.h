#pragma once

#include <string>
#include <string_view>

namespace zq {

// Replaces the content of `out` (keeping its capacity) with the sync script:
// NAME.data=JSON;if(NAME.render){NAME.render(JSON);}
void buildSyncScript(std::string& out, std::string_view objectName, std::string_view json);

}  // namespace zq
