/*
 * Gives each handle owner its matching Win32 release call, and checks at compile time that the
 * types spelled without the system header equal the real ones.
 */
#include "platform/win32/handles.h"

#include <windows.h>

#include <type_traits>

namespace zq::win32 {

static_assert(std::is_same_v<KernelHandleTraits::Value, HANDLE>);
static_assert(std::is_same_v<FileHandleTraits::Value, HANDLE>);
static_assert(std::is_same_v<FindHandleTraits::Value, HANDLE>);
static_assert(std::is_same_v<RegistryKeyTraits::Value, HKEY>);
static_assert(std::is_same_v<LibraryHandleTraits::Value, HMODULE>);

void KernelHandleTraits::close(Value handle) { CloseHandle(handle); }

void FileHandleTraits::close(Value handle) { CloseHandle(handle); }

// Search handles must be released with FindClose; CloseHandle is not valid for them.
void FindHandleTraits::close(Value handle) { FindClose(handle); }

void RegistryKeyTraits::close(Value key) { RegCloseKey(key); }

void LibraryHandleTraits::close(Value module) { FreeLibrary(module); }

}  // namespace zq::win32
