#pragma once

// For .cpp files under window/win32 that include <windows.h> first.

#include <atomic>

namespace zq::win32 {

// What every single-interface object that the window hands the engine
// shares: QueryInterface for IUnknown and `Interface` (whose identifier the
// object names when it is made), and a reference count that deletes the
// object at its last release.
template <typename Interface>
class UnknownObject : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  explicit UnknownObject(const IID& iid) : iid_(iid) {}
  virtual ~UnknownObject() = default;

 private:
  const IID iid_;
  std::atomic<ULONG> refs_{1};
};

}  // namespace zq::win32
