#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zq {

enum class ParamType { Text, Flag };

// A converted argument: a text (pointing into the call message) or a flag.
struct ArgValue {
  std::string_view text;
  bool flag = false;
};

using MethodCall = std::function<void(const std::vector<ArgValue>& args)>;

// A public method of a record, as the record declares it.
struct MethodDef {
  std::string name;
  std::vector<ParamType> params;
  MethodCall call;
};

// One entry of the method list the page sees.
struct MethodEntry {
  std::string name;      // the record's name, e.g. "MoveFile"
  std::string pageName;  // first character lowered, e.g. "moveFile"
  std::string argList;   // "a0,a1" (empty without parameters)
  std::vector<ParamType> params;
  MethodCall call;
};

// Every method in ascending byte order of its name, with its page name and
// argument list.
std::vector<MethodEntry> buildMethodList(std::vector<MethodDef> defs);

}  // namespace zq
