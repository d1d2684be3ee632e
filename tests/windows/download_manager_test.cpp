// The control's downloads, asked for through the site's service provider the
// way the engine asks, with the window's hooks played by the test.

#include "window/win32/download_manager.h"

#include <windows.h>

#include <downloadmgr.h>
#include <servprov.h>
#include <urlmon.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/com_ptr.h"
#include "platform/win32/wide.h"
#include "under_wine.h"
#include "window/win32/control_site.h"
#include "window/win32/download_file.h"

namespace zq::win32 {
namespace {

constexpr const wchar_t* kUrl = L"https://start.example/files/report%20one.txt?x=1";

struct Seen {
  std::vector<std::wstring> asked;  // names offered by the save dialog
  std::vector<std::wstring> saved;  // "url -> target"
};

// A site whose hooks record what happens; the origin and the dialog's
// answer are the case's.
bool ofStart(const std::wstring& url) { return url.rfind(L"https://start.example/", 0) == 0; }

ComPtr<IOleClientSite> siteFor(Seen& seen, bool startOrigin, std::optional<std::wstring> answer) {
  SiteEvents events;
  events.downloads.startedByStartOrigin = [startOrigin] { return startOrigin; };
  events.downloads.sourceAllowed = ofStart;
  events.downloads.chooseTarget = [&seen, answer](const std::wstring& name) {
    seen.asked.push_back(name);
    return answer;
  };
  events.downloads.save = [&seen](const std::wstring& url, const std::wstring& target) {
    seen.saved.push_back(url + L" -> " + target);
    return true;
  };
  return ComPtr<IOleClientSite>(newControlSite(nullptr, nullptr, events));
}

HRESULT download(IOleClientSite* site, const wchar_t* url = kUrl,
                 const wchar_t* redirect = nullptr) {
  ComPtr<IServiceProvider> services;
  HRESULT hr = site->QueryInterface(IID_IServiceProvider, services.putVoid());
  if (FAILED(hr)) return hr;
  ComPtr<IDownloadManager> manager;
  hr = services->QueryService(__uuidof(IDownloadManager), __uuidof(IDownloadManager),
                              manager.putVoid());
  if (FAILED(hr)) return hr;
  ComPtr<IMoniker> moniker;
  hr = CreateURLMonikerEx(nullptr, url, moniker.put(), URL_MK_UNIFORM);
  if (FAILED(hr)) return hr;
  ComPtr<IBindCtx> context;
  CreateBindCtx(0, context.put());
  return manager->Download(moniker.get(), context.get(), BINDVERB_GET, 0, nullptr, nullptr,
                           redirect, CP_UTF8);
}

TEST(Downloads, OnlyTheStartOriginAsksAndOnlyTheUsersChoiceSaves) {
  struct Case {
    const char* what;
    bool startOrigin;
    std::optional<std::wstring> answer;
    std::vector<std::wstring> asked;
    std::vector<std::wstring> saved;
  };
  const std::wstring url = kUrl;
  const Case cases[] = {
      {"another origin", false, L"C:\\users\\x\\keep.txt", {}, {}},
      {"start origin, cancelled", true, std::nullopt, {L"report one.txt"}, {}},
      {"start origin, chosen",
       true,
       L"C:\\users\\x\\r.txt",
       {L"report one.txt"},
       {url + L" -> C:\\users\\x\\r.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Seen seen;
    ComPtr<IOleClientSite> site = siteFor(seen, c.startOrigin, c.answer);
    ASSERT_TRUE(site);
    // S_OK on every way: a failure would hand the download to the engine.
    EXPECT_EQ(download(site.get()), S_OK);
    EXPECT_EQ(seen.asked, c.asked);
    EXPECT_EQ(seen.saved, c.saved);
    detachControlSite(site.get());
  }
}

// A link of the start origin that redirects to another origin's file, and
// a file of another origin, are not offered.
TEST(Downloads, TheSourceAndItsRedirectMustBeOfTheStartOrigin) {
  struct Case {
    const wchar_t* url;
    const wchar_t* redirect;
    bool asked;
  };
  const Case cases[] = {
      {kUrl, nullptr, true},
      {kUrl, L"", true},
      {kUrl, L"https://start.example/other.txt", true},
      {kUrl, L"https://other.example/evil.exe", false},
      {L"https://other.example/evil.exe", nullptr, false},
  };
  for (const Case& c : cases) {
    Seen seen;
    ComPtr<IOleClientSite> site = siteFor(seen, true, std::nullopt);
    ASSERT_TRUE(site);
    EXPECT_EQ(download(site.get(), c.url, c.redirect), S_OK);
    EXPECT_EQ(seen.asked.size(), c.asked ? 1u : 0u) << narrow(c.url);
    detachControlSite(site.get());
  }
}

TEST(Downloads, DetachedSiteDropsEveryDownloadAndOtherServicesStayTheEngines) {
  Seen seen;
  ComPtr<IOleClientSite> site = siteFor(seen, true, L"C:\\x.txt");
  ASSERT_TRUE(site);
  ComPtr<IServiceProvider> services;
  ASSERT_EQ(site->QueryInterface(IID_IServiceProvider, services.putVoid()), S_OK);
  ComPtr<IUnknown> other;
  EXPECT_EQ(services->QueryService(IID_IHttpNegotiate, IID_IUnknown, other.putVoid()),
            E_NOINTERFACE);
  EXPECT_FALSE(other);
  detachControlSite(site.get());
  EXPECT_EQ(download(site.get()), S_OK);
  EXPECT_TRUE(seen.asked.empty());
  EXPECT_TRUE(seen.saved.empty());
}

TEST(Downloads, SuggestedNames) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"https://a.example/f/report.pdf", L"report.pdf"},
      {L"https://a.example/f/two%20words.txt?q=1#x", L"two words.txt"},
      {L"https://a.example/", L"download"},
      {L"https://a.example/f/..", L"download"},
      {L"https://a.example/f/a%3Ab.txt", L"download"},
      {L"https://a.example/f/a%0Ab.txt", L"download"},
      {L"https://a.example/f/%2e%2e%5cboot.ini", L"download"},
  };
  for (const auto& [url, name] : cases) {
    SCOPED_TRACE(narrow(url));
    EXPECT_EQ(suggestedDownloadName(url), name);
  }
}

std::wstring scratchFolder() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring folder =
      std::wstring(temp) + L"zq-download-test-" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

std::string contentOf(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::wstring& path, const std::string& text) {
  std::ofstream(path.c_str(), std::ios::binary) << text;
}

std::vector<std::wstring> namesIn(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

// The chosen file is replaced only by a complete download, made in the held
// folder and renamed into place by its handle, and only where the user could
// write unelevated and the address is the start origin's; a refused or
// failed one leaves it as it was, with nothing beside it.
TEST(Downloads, SavingReplacesTheChosenFileOnlyWhenCompleteAndAllowed) {
  std::wstring folder = scratchFolder();
  std::wstring source = folder + L"\\source.txt";
  std::wstring target = folder + L"\\target.txt";
  writeFile(source, "downloaded");
  const std::wstring from = L"file:///" + source;
  const auto anyFile = [](const std::wstring& url) { return url.rfind(L"file:", 0) == 0; };
  const auto mayWrite = [](void*) { return true; };
  struct Case {
    const char* what;
    std::wstring url;
    SaveRules rules;
    bool saved;
  };
  const Case cases[] = {
      {"a missing source", L"file:///" + folder + L"\\missing.txt", {anyFile, mayWrite}, false},
      {"a folder the user could not write", from, {anyFile, [](void*) { return false; }}, false},
      {"another origin", from, {ofStart, mayWrite}, false},
      {"allowed", from, {anyFile, mayWrite}, true},
  };
  for (const Case& c : cases) {
    writeFile(target, "the user's own");
    Error e = saveUrlToFile(c.url, target, c.rules);
    EXPECT_EQ(!e, c.saved) << c.what << ": " << e.text();
    EXPECT_EQ(contentOf(target), c.saved ? "downloaded" : "the user's own") << c.what;
    EXPECT_EQ(namesIn(folder), (std::vector<std::wstring>{L"source.txt", L"target.txt"})) << c.what;
  }
  // The Mark of the Web, in the file's Zone.Identifier stream.
  const std::string mark = contentOf(target + L":Zone.Identifier");
  if (underWine() && mark.empty()) {
    GTEST_SKIP() << "Wine keeps no alternate data streams here; real Windows shows the mark";
  }
  EXPECT_NE(mark.find("ZoneId=3"), std::string::npos) << mark;
  EXPECT_NE(mark.find("HostUrl=" + narrow(from)), std::string::npos) << mark;
  DeleteFileW(source.c_str());
  DeleteFileW(target.c_str());
  RemoveDirectoryW(folder.c_str());
}

// The folder check asks with the user's unelevated token: a folder of the
// user's own passes; a system folder does not, even though the elevated
// host itself could write there. Wine models no elevation and lets anyone
// write in its system folder.
TEST(Downloads, OnlyFoldersTheUserCouldWriteUnelevatedPass) {
  const std::wstring folder = scratchFolder();
  const auto check = [](const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = userMayWriteUnelevated(h);
    CloseHandle(h);
    return ok;
  };
  EXPECT_TRUE(check(folder));
  RemoveDirectoryW(folder.c_str());
  if (underWine()) GTEST_SKIP() << "Wine models no elevation: only Windows shows the refusal";
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  EXPECT_FALSE(check(system));
}

}  // namespace
}  // namespace zq::win32
