// The control's downloads, asked for through the site's service provider the
// way the engine asks, with the window's hooks played by the test.

#include "window/win32/download_manager.h"

#include <windows.h>

#include <downloadmgr.h>
#include <servprov.h>
#include <urlmon.h>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/wide.h"
#include "window/win32/com_ptr.h"
#include "window/win32/control_site.h"

namespace zq::win32 {
namespace {

constexpr const wchar_t* kUrl = L"https://start.example/files/report%20one.txt?x=1";

struct Seen {
  std::vector<std::wstring> asked;  // names offered by the save dialog
  std::vector<std::wstring> saved;  // "url -> target"
};

// A site whose hooks record what happens; the origin and the dialog's
// answer are the case's.
ComPtr<IOleClientSite> siteFor(Seen& seen, bool startOrigin, std::optional<std::wstring> answer) {
  SiteEvents events;
  events.downloads.startedByStartOrigin = [startOrigin] { return startOrigin; };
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

HRESULT download(IOleClientSite* site) {
  ComPtr<IServiceProvider> services;
  HRESULT hr = site->QueryInterface(IID_IServiceProvider, services.putVoid());
  if (FAILED(hr)) return hr;
  ComPtr<IDownloadManager> manager;
  hr = services->QueryService(__uuidof(IDownloadManager), __uuidof(IDownloadManager),
                              manager.putVoid());
  if (FAILED(hr)) return hr;
  ComPtr<IMoniker> moniker;
  hr = CreateURLMonikerEx(nullptr, kUrl, moniker.put(), URL_MK_UNIFORM);
  if (FAILED(hr)) return hr;
  ComPtr<IBindCtx> context;
  CreateBindCtx(0, context.put());
  return manager->Download(moniker.get(), context.get(), BINDVERB_GET, 0, nullptr, nullptr, nullptr,
                           CP_UTF8);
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

TEST(Downloads, DetachedSiteDropsEveryDownloadAndOtherServicesStayTheEngines) {
  Seen seen;
  ComPtr<IOleClientSite> site = siteFor(seen, true, L"C:\\x.txt");
  ASSERT_TRUE(site);
  ComPtr<IServiceProvider> services;
  ASSERT_EQ(site->QueryInterface(IID_IServiceProvider, services.putVoid()), S_OK);
  ComPtr<IUnknown> other;
  EXPECT_EQ(services->QueryService(IID_IInternetSecurityManager, IID_IUnknown, other.putVoid()),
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

// The chosen file is replaced only by a complete download; a failed one
// leaves it as it was, with nothing beside it.
TEST(Downloads, SavingReplacesTheChosenFileOnlyWhenComplete) {
  std::wstring folder = scratchFolder();
  std::wstring source = folder + L"\\source.txt";
  std::wstring target = folder + L"\\target.txt";
  writeFile(source, "downloaded");
  writeFile(target, "the user's own");

  EXPECT_FALSE(saveUrlToFile(L"file:///" + folder + L"\\missing.txt", target));
  EXPECT_EQ(contentOf(target), "the user's own");
  EXPECT_EQ(GetFileAttributesW((target + L".part").c_str()), INVALID_FILE_ATTRIBUTES);

  EXPECT_TRUE(saveUrlToFile(L"file:///" + source, target));
  EXPECT_EQ(contentOf(target), "downloaded");
  EXPECT_EQ(GetFileAttributesW((target + L".part").c_str()), INVALID_FILE_ATTRIBUTES);

  DeleteFileW(source.c_str());
  DeleteFileW(target.c_str());
  RemoveDirectoryW(folder.c_str());
}

}  // namespace
}  // namespace zq::win32
