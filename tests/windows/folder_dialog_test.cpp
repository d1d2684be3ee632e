#include <windows.h>

#include <shlobj.h>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "window/win32/folder_dialog.h"

namespace zq {
namespace {

// Drives the system's folder chooser from a second thread: waits for it to
// appear, lets `act` work on it, then presses `button`. Without a display
// the chooser never appears; `shown` then stays false.
struct DialogRun {
  bool shown = false;
  std::wstring label;  // the text above the tree
  bool hasEditField = false;
  std::optional<std::string> result;
};

template <typename Act>
DialogRun drive(Act act, int button) {
  DialogRun run;
  std::atomic<bool> done{false};
  std::thread dialog([&] {
    run.result = win32::showFolderDialog("Choose folder");
    done = true;
  });
  HWND window = nullptr;
  HWND tree = nullptr;
  for (int i = 0; i < 1000 && !done && tree == nullptr; ++i) {
    Sleep(20);
    window = FindWindowW(L"#32770", nullptr);
    if (window != nullptr) tree = FindWindowExW(window, nullptr, L"SysTreeView32", nullptr);
  }
  if (tree != nullptr) {
    run.shown = true;
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
      wchar_t kind[64] = {};
      wchar_t text[128] = {};
      GetClassNameW(child, kind, 64);
      GetWindowTextW(child, text, 128);
      if (std::wstring(kind) == L"Static" && text[0] != L'\0' && run.label.empty()) {
        run.label = text;
      }
      if (std::wstring(kind) == L"Edit") run.hasEditField = true;
    }
    act(window);
    PostMessageW(window, WM_COMMAND, button, 0);
  }
  dialog.join();
  return run;
}

void selectPath(HWND window, const wchar_t* path) {
  SendMessageW(window, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(path));
}

TEST(FolderDialog, ChoosesFoldersAndCountsEverythingElseAsNoChoice) {
  DialogRun folder = drive([](HWND w) { selectPath(w, L"C:\\windows\\system32"); }, IDOK);
  if (!folder.shown) {
    EXPECT_FALSE(folder.result);  // no display: the failure is no choice
    GTEST_SKIP() << "the chooser cannot be shown here (no display)";
  }
  EXPECT_EQ(folder.label, L"Choose folder");
  EXPECT_TRUE(folder.hasEditField);
  ASSERT_TRUE(folder.result);
  EXPECT_EQ(*folder.result, "C:\\windows\\system32");

  DialogRun root = drive([](HWND w) { selectPath(w, L"C:\\"); }, IDOK);
  EXPECT_EQ(root.result, std::optional<std::string>("C:\\"));

  // The computer itself has no file-system path.
  DialogRun computer = drive(
      [](HWND w) {
        PIDLIST_ABSOLUTE item = nullptr;
        if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &item))) {
          SendMessageW(w, BFFM_SETSELECTIONW, FALSE, reinterpret_cast<LPARAM>(item));
          CoTaskMemFree(item);
        }
      },
      IDOK);
  EXPECT_TRUE(computer.shown);
  EXPECT_FALSE(computer.result);

  DialogRun cancel = drive([](HWND w) { selectPath(w, L"C:\\windows"); }, IDCANCEL);
  EXPECT_TRUE(cancel.shown);
  EXPECT_FALSE(cancel.result);
}

}  // namespace
}  // namespace zq
