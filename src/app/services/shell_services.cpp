#include "app/sysapi.h"

namespace zq {

// Placeholder bodies until the services are built.
void SysAPI::OpenBrowser(std::string_view) {}
void SysAPI::OpenDataFolder() {}
void SysAPI::PromptForFolder() {}

}  // namespace zq
