// The object behind window.external, driven the way the script engine calls it.

#include "window/win32/external_dispatch.h"

#include <windows.h>

#include <dispex.h>
#include <mshtml.h>
#include <oleauto.h>
#include <servprov.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/com_ptr.h"
#include "platform/win32/wide.h"
#include "window/win32/caller_document.h"

namespace zq::win32 {
namespace {

// Drives the dispatch object from newExternalDispatch through raw COM calls and checks what
// reaches its sink. The fixture gives the object two callbacks: one records each text with its
// caller's URL, the other records which service provider it was asked about and answers with a
// fixed URL. Most fixture tests find the member with idOf, invoke it with call or deliver, then
// compare the recorded vectors. Those vectors grow over a whole test, so a step that needs a fresh
// count clears received_ first. The limit tests build their own object or call the length function
// directly.
class ExternalDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both callbacks capture the fixture, so the object may be invoked only while the test is
    // running.
    external_ = ComPtr<IDispatch>(newExternalDispatch(
        [this](const std::string& text, const std::optional<std::string>& caller) {
          received_.push_back(text);
          callers_.push_back(caller);
        },
        [this](IServiceProvider* caller) -> std::optional<std::string> {
          asked_.push_back(caller);
          return std::string("https://own.example/frame.html");
        }));
    ASSERT_TRUE(external_);
  }

  DISPID idOf(const wchar_t* name) {
    std::wstring copy(name);
    LPOLESTR names[] = {copy.data()};
    // Starts at a value that is not DISPID_UNKNOWN, so the check after a failed lookup proves that
    // the object wrote the id itself.
    DISPID id = 12345;
    HRESULT hr = external_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) {
      EXPECT_EQ(hr, DISP_E_UNKNOWNNAME);
      EXPECT_EQ(id, DISPID_UNKNOWN);
    }
    return SUCCEEDED(hr) ? id : DISPID_UNKNOWN;
  }

  // Calls invoke as a method with `args` in the script's order (Invoke takes
  // them reversed); the result must come back as undefined.
  HRESULT call(std::vector<VARIANT> args, WORD flags = DISPATCH_METHOD) {
    // These are shallow copies that share their strings with `args`. The test that made the
    // arguments still owns them and clears them, so nothing is freed here.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr,
                      static_cast<UINT>(reversed.size()), 0};
    VARIANT result;
    VariantInit(&result);
    result.vt = VT_I4;  // must be overwritten
    HRESULT hr = external_->Invoke(idOf(L"invoke"), IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                   &result, nullptr, nullptr);
    // A refused call, such as a property read, makes no promise about the result, so only
    // successful calls are checked.
    if (SUCCEEDED(hr)) {
      EXPECT_EQ(result.vt, VT_EMPTY);
    }
    return hr;
  }

  // Delivers one string made of `units` and gives what the sink received.
  std::optional<std::string> deliver(const std::wstring& units) {
    // Cleared so that the size check below counts the deliveries of this call alone.
    received_.clear();
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_BSTR;
    // The explicit length keeps embedded NULs in the string: "in\0it" goes out as 5 units, where
    // SysAllocString would stop after 2.
    arg.bstrVal = SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
    HRESULT hr = call({arg});
    VariantClear(&arg);
    EXPECT_EQ(hr, S_OK);
    // No delivery, or more than one, becomes nullopt, which then fails the comparison with any
    // expected text.
    if (received_.size() != 1) return std::nullopt;
    return received_[0];
  }

  ComPtr<IDispatch> external_;
  std::vector<std::string> received_;
  // Runs parallel to received_: entry i is the caller's URL for text i, or nullopt when the call
  // came without a caller.
  std::vector<std::optional<std::string>> callers_;
  // Pointers kept for comparison only; no reference is held on them.
  std::vector<IServiceProvider*> asked_;
};

// The returned string belongs to the test, which must release it with VariantClear.
VARIANT bstrArg(const wchar_t* text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(text);
  return v;
}

VARIANT intArg(int value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

TEST_F(ExternalDispatchTest, AnswersOnlyToInvokeWithItsLetterCase) {
  EXPECT_NE(idOf(L"invoke"), DISPID_UNKNOWN);
  for (const wchar_t* name : {L"Invoke", L"INVOKE", L"invoke ", L"invok", L"eval", L""}) {
    SCOPED_TRACE(narrow(name));
    EXPECT_EQ(idOf(name), DISPID_UNKNOWN);
  }
  // The method has no named parameters.
  wchar_t invoke[] = L"invoke";
  wchar_t text[] = L"text";
  LPOLESTR names[] = {invoke, text};
  // Zero is not DISPID_UNKNOWN, so the second slot passes only if the object fills it in.
  DISPID ids[2] = {0, 0};
  // One unknown name fails the whole lookup, yet each slot is still answered: the member keeps its
  // valid id and only the parameter's slot is marked unknown.
  EXPECT_EQ(external_->GetIDsOfNames(IID_NULL, names, 2, LOCALE_USER_DEFAULT, ids),
            DISP_E_UNKNOWNNAME);
  EXPECT_NE(ids[0], DISPID_UNKNOWN);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);
}

TEST_F(ExternalDispatchTest, OnlyACallWithExactlyOneStringDelivers) {
  VARIANT nullValue;
  VariantInit(&nullValue);
  nullValue.vt = VT_NULL;
  VARIANT empty;
  VariantInit(&empty);
  VARIANT flag;
  VariantInit(&flag);
  flag.vt = VT_BOOL;
  flag.boolVal = VARIANT_TRUE;

  struct Case {
    const char* what;
    std::vector<VARIANT> args;
  };
  // Each of these calls still returns S_OK, so a script sees no error; the only sign of the
  // refusal is that the sink stays empty.
  std::vector<Case> ignored = {
      {"no argument", {}},        {"two strings", {bstrArg(L"init"), bstrArg(L"init")}},
      {"a number", {intArg(42)}}, {"a flag", {flag}},
      {"null", {nullValue}},      {"undefined", {empty}},
  };
  for (Case& c : ignored) {
    SCOPED_TRACE(c.what);
    received_.clear();
    EXPECT_EQ(call(c.args), S_OK);
    EXPECT_TRUE(received_.empty());
    for (VARIANT& v : c.args) VariantClear(&v);
  }

  received_.clear();
  VARIANT init = bstrArg(L"init");
  // Sent after all the ignored calls, so it also shows that they left the object working.
  EXPECT_EQ(call({init}), S_OK);
  EXPECT_EQ(received_, std::vector<std::string>{"init"});
  VariantClear(&init);
}

TEST_F(ExternalDispatchTest, AcceptsTheStringByReferenceAndBesideANamedThis) {
  BSTR text = SysAllocString(L"by reference");
  VARIANT byRef;
  VariantInit(&byRef);
  // By reference, the argument points at the variable `text` and does not own the string, which is
  // why SysFreeString releases it at the end and not VariantClear.
  byRef.vt = VT_BYREF | VT_BSTR;
  byRef.pbstrVal = &text;
  EXPECT_EQ(call({byRef}), S_OK);

  // The script engine may pass `this` as a named argument, placed first.
  VARIANT args[2];
  VariantInit(&args[0]);
  args[0].vt = VT_DISPATCH;
  args[0].pdispVal = nullptr;
  args[1] = bstrArg(L"with this");
  DISPID named[] = {DISPID_THIS};
  // Two arguments, one of them named. Named ones come first in the array, so args[0] pairs with
  // DISPID_THIS and args[1] is left as the single positional string.
  DISPPARAMS params{args, named, 2, 1};
  EXPECT_EQ(external_->Invoke(idOf(L"invoke"), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                              &params, nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(received_, (std::vector<std::string>{"by reference", "with this"}));
  VariantClear(&args[1]);
  SysFreeString(text);
}

TEST_F(ExternalDispatchTest, ReadingTheMemberOrAnUnknownIdIsNoCall) {
  VARIANT init = bstrArg(L"init");
  EXPECT_EQ(call({init}, DISPATCH_PROPERTYGET), DISP_E_MEMBERNOTFOUND);
  DISPPARAMS params{&init, nullptr, 1, 0};
  // The test relies on 7 not being the id that the object gives to invoke.
  EXPECT_EQ(external_->Invoke(7, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr,
                              nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  EXPECT_TRUE(received_.empty());
  VariantClear(&init);
}

TEST_F(ExternalDispatchTest, ConvertsUtf16ToUtf8AndEndsAtTheFirstNul) {
  struct Case {
    std::wstring units;
    std::string utf8;
  };
  // The pair d83d de00 decodes to 0x10000 + (0x3d << 10) + 0x200 = U+1F600, four bytes in UTF-8. A
  // surrogate without its partner becomes U+FFFD, three bytes. In the last row the first high
  // surrogate must not swallow the second, which still belongs to a valid pair.
  const Case cases[] = {
      {L"init", "init"},
      {L"", ""},
      {std::wstring(L"in\0it", 5), "in"},
      {std::wstring(L"\0init", 5), ""},
      {L"\u00e9\u20ac", "\xc3\xa9\xe2\x82\xac"},
      {L"\xd83d\xde00", "\xf0\x9f\x98\x80"},                    // a surrogate pair
      {L"a\xd83d", "a\xef\xbf\xbd"},                            // lone high surrogate at the end
      {L"\xde00z", "\xef\xbf\xbdz"},                            // lone low surrogate
      {L"\xd83d\xd83d\xde00", "\xef\xbf\xbd\xf0\x9f\x98\x80"},  // high, then a pair
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.utf8));
    EXPECT_EQ(deliver(c.units), c.utf8);
  }
}

// A null BSTR is by convention the same as an empty string, so it counts as one string and is
// delivered, unlike null or undefined.
TEST_F(ExternalDispatchTest, ANullStringIsTheEmptyText) {
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_BSTR;
  arg.bstrVal = nullptr;
  EXPECT_EQ(call({arg}), S_OK);
  EXPECT_EQ(received_, std::vector<std::string>{""});
}

// Stands for the engine's caller; it knows no services.
class FakeCaller final : public IServiceProvider {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IServiceProvider)) {
      *object = static_cast<IServiceProvider*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  // Never deletes, because the tests keep this object on the stack. The count starts at 1, and the
  // tests expect 1 again afterwards, which shows that each reference taken was given back.
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE QueryService(REFGUID service, REFIID, void** object) override {
    asked.push_back(service);
    if (object) *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG refs = 1;
  // Service ids in the order they were requested, so a test can check both which were asked for
  // and how often.
  std::vector<GUID> asked;
};

// The engine calls through IDispatchEx and passes the caller, so that the
// window can tell which document called.
TEST_F(ExternalDispatchTest, InvokeExPassesTheCallersDocumentOn) {
  ComPtr<IDispatchEx> ex;
  ASSERT_EQ(external_->QueryInterface(__uuidof(IDispatchEx), ex.putVoid()), S_OK);
  BSTR name = SysAllocString(L"invoke");
  BSTR wrongCase = SysAllocString(L"Invoke");
  DISPID id = DISPID_UNKNOWN;
  DISPID unknown = 0;
  EXPECT_EQ(ex->GetDispID(name, fdexNameCaseSensitive, &id), S_OK);
  EXPECT_EQ(id, idOf(L"invoke"));
  // Without the case-sensitive flag the wrong case is still refused, so the flag does not loosen
  // or tighten the match.
  EXPECT_EQ(ex->GetDispID(wrongCase, 0, &unknown), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(unknown, DISPID_UNKNOWN);
  SysFreeString(name);
  SysFreeString(wrongCase);

  FakeCaller caller;
  VARIANT arg = bstrArg(L"init");
  DISPPARAMS params{&arg, nullptr, 1, 0};
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(
      ex->InvokeEx(id, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, &caller),
      S_OK);
  EXPECT_EQ(result.vt, VT_EMPTY);
  // With no caller to ask about, the URL callback is not run and the text arrives with nullopt.
  EXPECT_EQ(
      ex->InvokeEx(id, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
      S_OK);
  EXPECT_EQ(call({arg}), S_OK);  // plain Invoke: no caller
  VariantClear(&arg);

  EXPECT_EQ(received_, (std::vector<std::string>{"init", "init", "init"}));
  EXPECT_EQ(callers_,
            (std::vector<std::optional<std::string>>{std::string("https://own.example/frame.html"),
                                                     std::nullopt, std::nullopt}));
  // One entry for three calls: only the call that passed a caller led to a question.
  EXPECT_EQ(asked_, (std::vector<IServiceProvider*>{&caller}));
  EXPECT_EQ(caller.refs, 1u);
}

TEST(CallerDocument, AskedForTheCallersWindowAndNothingWhenItHasNone) {
  EXPECT_EQ(callerDocumentUrl(nullptr), std::nullopt);
  FakeCaller caller;
  EXPECT_EQ(callerDocumentUrl(&caller), std::nullopt);
  // Exactly one service request is made; after its refusal nothing else is tried.
  ASSERT_EQ(caller.asked.size(), 1u);
  EXPECT_TRUE(IsEqualGUID(caller.asked[0], SID_SHTMLWindow));
  EXPECT_EQ(caller.refs, 1u);
}

}  // namespace
}  // namespace zq::win32

namespace zq::win32 {
namespace {

// A text above the limit, counted in UTF-8, is refused for its call alone:
// the call returns normally, the sink never sees it, and the next text
// arrives.
TEST(ExternalDispatchLimit, TextAboveTheLimitIsRefusedAndTheObjectKeepsWorking) {
  std::vector<std::string> received;
  // The last argument is the limit in bytes, and a text of exactly 12 still passes. The URL
  // callback can be null here because these calls go through plain Invoke, which carries no
  // caller.
  ComPtr<IDispatch> external(newExternalDispatch(
      [&](const std::string& text, const std::optional<std::string>&) { received.push_back(text); },
      nullptr, 12));
  ASSERT_TRUE(external);
  struct Case {
    std::wstring text;
    bool delivered;
  };
  const Case cases[] = {
      {std::wstring(12, L'a'), true},
      {std::wstring(13, L'a'), false},
      {std::wstring(6, L'\u00e9'), true},                       // 12 bytes
      {std::wstring(4, L'\u20ac'), true},                       // 12 bytes
      {std::wstring(5, L'\u20ac'), false},                      // 15 bytes
      {std::wstring(L"\U0001F600\U0001F600\U0001F600"), true},  // 3 pairs, 12 bytes
      {std::wstring(L"\U0001F600\U0001F600\U0001F600a"), false},
      {std::wstring(5, L'\xD800'), false},  // lone surrogates, 3 bytes each as U+FFFD
  };
  DISPID id = DISPID_UNKNOWN;
  wchar_t name[] = L"invoke";
  LPOLESTR names[] = {name};
  ASSERT_EQ(external->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.text));
    received.clear();
    // Every case is followed by a short text on the same object: a refused case must leave just
    // "next", a delivered one both texts in order.
    for (const std::wstring& text : {c.text, std::wstring(L"next")}) {
      VARIANT arg;
      VariantInit(&arg);
      arg.vt = VT_BSTR;
      arg.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
      DISPPARAMS params{&arg, nullptr, 1, 0};
      VARIANT result;
      VariantInit(&result);
      EXPECT_EQ(external->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                 &result, nullptr, nullptr),
                S_OK);
      VariantClear(&arg);
    }
    std::vector<std::string> expected;
    if (c.delivered) expected.push_back(narrow(c.text));
    expected.push_back("next");
    EXPECT_EQ(received, expected);
  }
}

// The length is computed apart from the conversion, so the two must agree on broken input too. The
// third text gives 2 + 2 + 3 + 3 = 10 bytes, the reversed surrogates 3 + 3 = 6, and the pair with
// an extra low surrogate 4 + 3 = 7.
TEST(ExternalDispatchLimit, Utf8LengthCountsAsTheConversionWrites) {
  for (const wchar_t* text : {L"", L"abc", L"\u00e9\u07ff\u0800\uffff", L"\U0001F600x", L"\xD800",
                              L"\xDC00\xD800", L"a\xD83D", L"\xD83D\xDE00\xDE00"}) {
    SCOPED_TRACE(narrow(text));
    EXPECT_EQ(utf8Length(text), narrow(text).size());
  }
}

}  // namespace
}  // namespace zq::win32
