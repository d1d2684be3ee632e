#include "app/sysapi_binding.h"

#include "bridge/bind_method.h"

namespace zq {

// Every public method of the record; the bridge orders them and forms their
// page names and argument lists.
std::vector<MethodDef> SysApiBindable::methods() {
  return {
      bindMethod("MoveFile", api_, &SysAPI::MoveFile),
      bindMethod("OpenBrowser", api_, &SysAPI::OpenBrowser),
      bindMethod("OpenDataFolder", api_, &SysAPI::OpenDataFolder),
      bindMethod("PromptForFolder", api_, &SysAPI::PromptForFolder),
      bindMethod("ReadDirectory", api_, &SysAPI::ReadDirectory),
      bindMethod("ReadFile", api_, &SysAPI::ReadFile),
      bindMethod("UnzipFile", api_, &SysAPI::UnzipFile),
      bindMethod("WriteFile", api_, &SysAPI::WriteFile),
  };
}

}  // namespace zq
