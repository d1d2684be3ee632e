#pragma once

#include <cstddef>
#include <string_view>

#include "core/text_buffer.h"

namespace zq {

// The sync script: NAME.data=JSON;if(NAME.render){NAME.render(JSON);}
//
// Built in two steps so that the JSON text is written once, straight into
// the script, and its second place is a copy of the first:
//   const std::size_t json = beginSyncScript(out, name);
//   ... append the JSON text to out ...
//   endSyncScript(out, name, json);
// beginSyncScript replaces the content of `out` (keeping its capacity) and
// returns where the JSON text starts.
std::size_t beginSyncScript(TextBuffer& out, std::string_view objectName);
void endSyncScript(TextBuffer& out, std::string_view objectName, std::size_t jsonStart);

}  // namespace zq
