#include "app/sysapi.h"

namespace zq {

// Placeholder bodies until the services are built.
void SysAPI::MoveFile(std::string_view, std::string_view) {}

}  // namespace zq
