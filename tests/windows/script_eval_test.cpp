// Script evaluation through a document's script object, with a stand-in for
// the page's global object.

#include "window/win32/script_eval.h"

#include <windows.h>

#include <oleauto.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

namespace zq::win32 {
namespace {

// A global object with an `eval` that records its argument and answers as
// the engine would for a script that runs, fails to compile or throws.
class FakeScriptObject final : public IDispatch {
 public:
  bool hasEval = true;
  HRESULT outcome = S_OK;
  std::vector<std::wstring> evaluated;
  std::vector<WORD> flags;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
      *object = this;
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    if (hasEval && count == 1 && std::wcscmp(names[0], L"eval") == 0) {
      ids[0] = 77;
      return S_OK;
    }
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD how, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception, UINT*) override {
    if (id != 77) return DISP_E_MEMBERNOTFOUND;
    flags.push_back(how);
    if (params->cArgs != 1 || params->rgvarg[0].vt != VT_BSTR) return DISP_E_BADPARAMCOUNT;
    BSTR text = params->rgvarg[0].bstrVal;
    evaluated.emplace_back(text, SysStringLen(text));
    if (outcome == DISP_E_EXCEPTION && exception) {
      exception->bstrDescription = SysAllocString(L"ReferenceError");
    }
    if (SUCCEEDED(outcome) && result) {
      result->vt = VT_BSTR;
      result->bstrVal = SysAllocString(L"the script's value");
    }
    return outcome;
  }
};

TEST(ScriptEval, WrapsTheScriptAsAFunctionBody) {
  struct Case {
    std::string script;
    std::string wrapped;
  };
  const Case cases[] = {
      {"api.readFileStart()", "(function(){api.readFileStart();})();"},
      {"", "(function(){;})();"},
      {std::string("init()\0alert(1)", 15), "(function(){init();})();"},
  };
  for (const Case& c : cases) EXPECT_EQ(wrapScript(c.script), c.wrapped);
}

TEST(ScriptEval, CallsTheGlobalEvalOnceWithTheWrappedUtf16Text) {
  FakeScriptObject page;
  EXPECT_TRUE(evalInScriptObject(&page, "a=\"\xc3\xa9\xf0\x9f\x98\x80\"\xff"));
  ASSERT_EQ(page.evaluated.size(), 1u);
  // Non-ASCII text arrives as UTF-16; a byte outside valid UTF-8 as U+FFFD.
  EXPECT_EQ(page.evaluated[0], L"(function(){a=\"\u00e9\xd83d\xde00\"\ufffd;})();");
  EXPECT_EQ(page.flags[0], DISPATCH_METHOD);
}

TEST(ScriptEval, EveryFailureIsAFalseResult) {
  EXPECT_FALSE(evalInScriptObject(nullptr, "init()"));  // no document or script object yet

  FakeScriptObject withoutEval;
  withoutEval.hasEval = false;
  EXPECT_FALSE(evalInScriptObject(&withoutEval, "init()"));
  EXPECT_TRUE(withoutEval.evaluated.empty());

  for (HRESULT engineAnswer : {DISP_E_EXCEPTION, E_FAIL}) {  // throws; does not compile
    FakeScriptObject page;
    page.outcome = engineAnswer;
    EXPECT_FALSE(evalInScriptObject(&page, "undefinedFunction()"));
    EXPECT_EQ(page.evaluated.size(), 1u);
  }
}

}  // namespace
}  // namespace zq::win32
