#pragma once

// Include only from Windows-only .cpp files, after <windows.h> and
// <objbase.h>.
namespace zq::win32 {

// COM for this thread (single-threaded apartment, no OLE 1 DDE) while the
// scope lasts, balanced on every way out. A thread that already runs COM,
// in this model or another, keeps its own, and the work still runs there.
class ComScope {
 public:
  ComScope()
      : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComScope() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT result_;
};

}  // namespace zq::win32
