#pragma once

#include <cstdint>

#include "platform/unique_handle.h"

// Owners of Win32 handles, for Windows-only files. The types are spelled
// without <windows.h> (HANDLE is void*, HKEY is HKEY__*); handles.cpp checks
// them against the system's own.
struct HKEY__;
struct HINSTANCE__;

namespace zq::win32 {

// Kernel handles that are null when they fail: processes, threads, access
// tokens.
struct KernelHandleTraits {
  using Value = void*;
  static Value invalid() { return nullptr; }
  static void close(Value handle);
};
using KernelHandle = platform::UniqueHandle<KernelHandleTraits>;

// Handles that are INVALID_HANDLE_VALUE when they fail: files and folders
// opened with CreateFileW.
struct FileHandleTraits {
  using Value = void*;
  static Value invalid() { return reinterpret_cast<void*>(std::intptr_t{-1}); }
  static void close(Value handle);
};
using FileHandle = platform::UniqueHandle<FileHandleTraits>;

// A folder search from FindFirstFileExW.
struct FindHandleTraits {
  using Value = void*;
  static Value invalid() { return reinterpret_cast<void*>(std::intptr_t{-1}); }
  static void close(Value handle);
};
using FindHandle = platform::UniqueHandle<FindHandleTraits>;

// An open registry key.
struct RegistryKeyTraits {
  using Value = HKEY__*;
  static Value invalid() { return nullptr; }
  static void close(Value key);
};
using RegistryKey = platform::UniqueHandle<RegistryKeyTraits>;

// A library that the program loaded itself (LoadLibraryExW).
struct LibraryHandleTraits {
  using Value = HINSTANCE__*;
  static Value invalid() { return nullptr; }
  static void close(Value module);
};
using LibraryHandle = platform::UniqueHandle<LibraryHandleTraits>;

}  // namespace zq::win32
