#pragma once

// For .cpp files under window/win32 that include <windows.h> first.

#include <atomic>

namespace zq::win32 {

// What every automation object of the window shares: a reference count that
// deletes the object at its last release, and no type information.
// `Interface` is IDispatch or an interface derived from it; the object adds
// QueryInterface and the rest.
template <typename Interface>
class DispatchObject : public Interface {
 public:
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
  }

 protected:
  DispatchObject() = default;
  virtual ~DispatchObject() = default;

 private:
  std::atomic<ULONG> refs_{1};
};

}  // namespace zq::win32
