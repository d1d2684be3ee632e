#include "app/sysapi_binding.h"

namespace zq {

// Every public method of the record; the bridge orders them and forms their
// page names and argument lists.
std::vector<MethodDef> SysApiBindable::methods() {
  using T = ParamType;
  SysAPI& api = api_;
  return {
      {"MoveFile",
       {T::Text, T::Text},
       [&api](const std::vector<ArgValue>& a) { api.MoveFile(a[0].text, a[1].text); }},
      {"OpenBrowser",
       {T::Text},
       [&api](const std::vector<ArgValue>& a) { api.OpenBrowser(a[0].text); }},
      {"OpenDataFolder", {}, [&api](const std::vector<ArgValue>&) { api.OpenDataFolder(); }},
      {"PromptForFolder", {}, [&api](const std::vector<ArgValue>&) { api.PromptForFolder(); }},
      {"ReadDirectory",
       {T::Text},
       [&api](const std::vector<ArgValue>& a) { api.ReadDirectory(a[0].text); }},
      {"ReadFile", {T::Text}, [&api](const std::vector<ArgValue>& a) { api.ReadFile(a[0].text); }},
      {"UnzipFile",
       {T::Text},
       [&api](const std::vector<ArgValue>& a) { api.UnzipFile(a[0].text); }},
      {"WriteFile",
       {T::Text, T::Text, T::Flag},
       [&api](const std::vector<ArgValue>& a) { api.WriteFile(a[0].text, a[1].text, a[2].flag); }},
  };
}

}  // namespace zq
