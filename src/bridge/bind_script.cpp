/*
 * Generates the JavaScript that gives the page one function per method, each posting a JSON call
 * message to the host.
 */
#include "bridge/bind_script.h"

namespace zq {

std::string buildBindScript(std::string_view objectName, const std::vector<MethodEntry>& methods) {
  std::string name(objectName);
  std::string s;
  s += "\n";
  s += "if (typeof " + name + " === 'undefined') {\n";
  s += "\t" + name + " = {};\n";
  s += "}\n";
  for (const MethodEntry& m : methods) {
    s += "\n";
    s += name + "." + m.pageName + " = function(" + m.argList + ") {\n";
    // The message carries m.name, not pageName, because Binding::handle compares it with the
    // entry's name.
    s += "\twindow.external.invoke(JSON.stringify({scope: \"" + name + "\", method: \"" + m.name +
         "\", params: [" + m.argList + "]}));\n";
    s += "};\n";
  }
  s += "\n";
  return s;
}

}  // namespace zq
