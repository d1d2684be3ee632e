/*
 * Splits the process's UTF-16 command line by the system's own rules and converts each argument
 * after the first to UTF-8.
 */
#include "platform/win32/command_line.h"

#include <windows.h>

#include <shellapi.h>

#include "platform/unique_handle.h"
#include "platform/win32/wide.h"

namespace zq::win32 {
namespace {

// The argument list that CommandLineToArgvW allocates for its caller.
struct ArgumentListTraits {
  using Value = wchar_t**;
  static Value invalid() { return nullptr; }
  static void close(Value list) { LocalFree(list); }
};

}  // namespace

std::vector<std::string> commandLineArguments() {
  int count = 0;
  platform::UniqueHandle<ArgumentListTraits> list(CommandLineToArgvW(GetCommandLineW(), &count));
  std::vector<std::string> args;
  // A failed split gives an empty list, the same as a start without arguments.
  if (!list) return args;
  for (int i = 1; i < count; ++i) args.push_back(narrow(list.get()[i]));
  return args;
}

}  // namespace zq::win32
