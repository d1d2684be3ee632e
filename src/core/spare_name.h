#pragma once

#include <string>
#include <string_view>

namespace zq {

// The one form of the names of items that the host keeps beside another for
// a while (a staged copy, an old item set aside, a staging folder): "." then
// `base` (cut to at most 100 bytes, never inside a UTF-8 sequence), ".", the
// `tag`, "-" and twelve random letters and digits. Hidden, recognisable by
// their tag, and unlikely ever to meet an existing name.
std::string spareName(std::string_view base, std::string_view tag);

}  // namespace zq
