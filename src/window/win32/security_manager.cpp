#include "window/win32/security_manager.h"

#include <windows.h>

#include <urlmon.h>

#include <atomic>
#include <new>
#include <utility>

#include "core/url_action_rule.h"
#include "window/win32/unknown_object.h"

namespace zq::win32 {
namespace {

class SecurityManager final : public UnknownObject<IInternetSecurityManager> {
 public:
  explicit SecurityManager(TrustedDocument trusted)
      : UnknownObject(IID_IInternetSecurityManager), trusted_(std::move(trusted)) {}

  // The engine's own: the site it is given, zones and their mappings, the
  // security identifier of a URL (what same-origin checks compare).
  HRESULT STDMETHODCALLTYPE SetSecuritySite(IInternetSecurityMgrSite*) override {
    return INET_E_DEFAULT_ACTION;
  }
  HRESULT STDMETHODCALLTYPE GetSecuritySite(IInternetSecurityMgrSite**) override {
    return INET_E_DEFAULT_ACTION;
  }
  HRESULT STDMETHODCALLTYPE MapUrlToZone(LPCWSTR, DWORD*, DWORD) override {
    return INET_E_DEFAULT_ACTION;
  }
  HRESULT STDMETHODCALLTYPE GetSecurityId(LPCWSTR, BYTE*, DWORD*, DWORD_PTR) override {
    return INET_E_DEFAULT_ACTION;
  }
  HRESULT STDMETHODCALLTYPE SetZoneMapping(DWORD, LPCWSTR, DWORD) override {
    return INET_E_DEFAULT_ACTION;
  }
  HRESULT STDMETHODCALLTYPE GetZoneMappings(DWORD, IEnumString**, DWORD) override {
    return INET_E_DEFAULT_ACTION;
  }

  HRESULT STDMETHODCALLTYPE ProcessUrlAction(LPCWSTR url, DWORD action, BYTE* policy,
                                             DWORD policySize, BYTE*, DWORD, DWORD,
                                             DWORD) override {
    const bool trusted = url && trusted_ && trusted_(url);
    const UrlPolicy decided = decideUrlAction(action, trusted);
    if (decided == UrlPolicy::engines) return INET_E_DEFAULT_ACTION;
    const bool allowed = decided == UrlPolicy::allow;
    if (policy && policySize >= sizeof(DWORD)) {
      DWORD value = allowed ? URLPOLICY_ALLOW : URLPOLICY_DISALLOW;
      // Applet permissions have a scale of their own.
      if (action == URLACTION_JAVA_PERMISSIONS) value = URLPOLICY_JAVA_PROHIBIT;
      *reinterpret_cast<DWORD*>(policy) = value;
    }
    return allowed ? S_OK : S_FALSE;
  }

  // Custom policies (the permissions of controls and applets) are refused.
  HRESULT STDMETHODCALLTYPE QueryCustomPolicy(LPCWSTR, REFGUID, BYTE** policy, DWORD* size, BYTE*,
                                              DWORD, DWORD) override {
    if (!policy || !size) return E_INVALIDARG;
    *policy = static_cast<BYTE*>(CoTaskMemAlloc(sizeof(DWORD)));
    if (!*policy) return E_OUTOFMEMORY;
    *reinterpret_cast<DWORD*>(*policy) = URLPOLICY_DISALLOW;
    *size = sizeof(DWORD);
    return S_FALSE;
  }

 private:
  ~SecurityManager() = default;

  TrustedDocument trusted_;
};

using SetFeature = HRESULT(WINAPI*)(INTERNETFEATURELIST, DWORD, BOOL);

}  // namespace

IUnknown* newSecurityManager(TrustedDocument trusted) {
  return static_cast<IInternetSecurityManager*>(new (std::nothrow)
                                                    SecurityManager(std::move(trusted)));
}

int lockEngineFeatures() {
  // The engine reads these from its own library, which stays loaded for the
  // process (taken from the system folder only); the user's registry can
  // turn them off for the program's name, so the process turns them on.
  static const HMODULE library =
      LoadLibraryExW(L"urlmon.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  const auto set = library ? reinterpret_cast<SetFeature>(reinterpret_cast<void (*)()>(
                                 GetProcAddress(library, "CoInternetSetFeatureEnabled")))
                           : nullptr;
  const INTERNETFEATURELIST features[] = {
      FEATURE_OBJECT_CACHING,           // no reach into objects of another domain kept in cache
      FEATURE_ZONE_ELEVATION,           // no navigation into a zone of more rights
      FEATURE_MIME_HANDLING,            // content handled by its declared type
      FEATURE_MIME_SNIFFING,            // no file promoted to a more dangerous type by its bytes
      FEATURE_WINDOW_RESTRICTIONS,      // script windows keep their frame and status line
      FEATURE_BEHAVIORS,                // no binary behaviors
      FEATURE_DISABLE_MK_PROTOCOL,      // no mk: addresses
      FEATURE_RESTRICT_ACTIVEXINSTALL,  // no control installation offered
      FEATURE_RESTRICT_FILEDOWNLOAD,    // no download that the user did not start
      FEATURE_SAFE_BINDTOOBJECT,        // controls bound only as their safety marks allow
      FEATURE_UNC_SAVEDFILECHECK,       // saved pages from network shares keep their zone
      FEATURE_VALIDATE_NAVIGATE_URL,    // malformed addresses are not navigated to
      FEATURE_HTTP_USERNAME_PASSWORD_DISABLE,  // no user name or password in addresses
      FEATURE_DISABLE_TELNET_PROTOCOL,         // no telnet: program started
  };
  int refused = 0;
  for (INTERNETFEATURELIST feature : features) {
    if (!set || FAILED(set(feature, SET_FEATURE_ON_PROCESS, TRUE))) ++refused;
  }
  return refused;
}

}  // namespace zq::win32
