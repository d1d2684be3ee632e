// What the elevated host asks of the system for itself: the redirection
// trust policy at start (through a stand-in for the system's call), and a
// staging folder that only administrators may change.
#include <windows.h>
// After windows.h.
#include <aclapi.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "../support/placed_path.h"
#include "platform/folder_below.h"
#include "platform/win32/process_mitigation.h"

namespace zq::win32 {
namespace {

struct Asked {
  int calls = 0;
  int policy = -1;
  std::size_t size = 0;
  DWORD flags = 0;
};
Asked asked;
BOOL answer = TRUE;
DWORD enforced = 1;

int __stdcall standIn(int policy, void* buffer, std::size_t size) {
  ++asked.calls;
  asked.policy = policy;
  asked.size = size;
  if (size >= sizeof(DWORD)) asked.flags = *static_cast<const DWORD*>(buffer);
  if (!answer) SetLastError(ERROR_INVALID_PARAMETER);
  return answer;
}

int __stdcall getStandIn(void*, int policy, void* buffer, std::size_t size) {
  ++asked.calls;
  asked.policy = policy;
  asked.size = size;
  if (answer && size >= sizeof(DWORD)) *static_cast<DWORD*>(buffer) = enforced;
  return answer;
}

// The request, and the question whether the policy holds, whose "no" the
// host says in a trace line at start (and then refuses such links itself).
TEST(RedirectionTrust, AsksForTheEnforcedPolicyAndTellsARefusal) {
  for (const BOOL a : {TRUE, FALSE}) {
    asked = {};
    answer = a;
    const Error e = trustOnlyAdministratorRedirections(&standIn);
    EXPECT_EQ(static_cast<bool>(e), !a);
    if (!a) {
      EXPECT_NE(e.text().find("redirection trust"), std::string::npos) << e.text();
    }
    EXPECT_EQ(asked.calls, 1);
    EXPECT_EQ(asked.policy, 16);  // ProcessRedirectionTrustPolicy
    EXPECT_EQ(asked.size, sizeof(PROCESS_MITIGATION_REDIRECTION_TRUST_POLICY));
    // EnforceRedirectionTrust alone: not the audit-only mode.
    EXPECT_EQ(asked.flags, 1u);
  }
  EXPECT_TRUE(trustOnlyAdministratorRedirections(nullptr));

  struct Case {
    BOOL answer;
    DWORD flags;
    bool on;
  };
  // Enforced; audit only (bit 1) is not enforcement; the call failed.
  for (const Case c : {Case{TRUE, 1, true}, Case{TRUE, 2, false}, Case{FALSE, 1, false}}) {
    asked = {};
    answer = c.answer;
    enforced = c.flags;
    EXPECT_EQ(redirectionTrustIsOn(&getStandIn), c.on) << c.flags;
    EXPECT_EQ(asked.policy, 16);
  }
  EXPECT_FALSE(redirectionTrustIsOn(nullptr));
}

// The rights that would let the user change the folder or what it holds.
constexpr DWORD kChanging = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES |
                            FILE_WRITE_EA | FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER;

TEST(OwnFolder, OnlyAdministratorsMayChangeIt) {
  namespace fs = std::filesystem;
  const fs::path root =
      fs::temp_directory_path() / ("zq-own-" + std::to_string(GetCurrentProcessId()));
  fs::create_directories(root);
  {
    platform::FolderBelow app, own;
    ASSERT_FALSE(app.open(root.string()));
    const PathBelow staging = test::placed(root.string(), "staging");
    ASSERT_FALSE(app.makeOwnFolder(staging, own));
    // A second one by the same name fails: nothing that stands there is taken.
    platform::FolderBelow again;
    EXPECT_TRUE(app.makeOwnFolder(staging, again));

    // Wine keeps no security descriptor of its own for a created folder
    // here: it answers with one made up from the Unix mode.
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) {
      own.close();
      EXPECT_FALSE(app.removeAll(staging));
      app.close();
      fs::remove_all(root);
      GTEST_SKIP() << "Wine keeps no folder permissions to read back; real Windows shows them";
    }
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_EQ(
        GetNamedSecurityInfoW((root / "staging").wstring().c_str(), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &sd),
        static_cast<DWORD>(ERROR_SUCCESS));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(sd, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << "inherits from the user's folder";
    ASSERT_NE(dacl, nullptr);
    BYTE adminsBuffer[SECURITY_MAX_SID_SIZE], systemBuffer[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof adminsBuffer;
    ASSERT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, adminsBuffer, &size));
    size = sizeof systemBuffer;
    ASSERT_TRUE(CreateWellKnownSid(WinLocalSystemSid, nullptr, systemBuffer, &size));
    int changers = 0;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
      void* ace = nullptr;
      ASSERT_TRUE(GetAce(dacl, i, &ace));
      const auto* header = static_cast<const ACE_HEADER*>(ace);
      if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) {
        continue;
      }
      const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
      PSID sid = const_cast<DWORD*>(&allowed->SidStart);
      if ((allowed->Mask & kChanging) == 0) continue;
      EXPECT_TRUE(EqualSid(sid, adminsBuffer) || EqualSid(sid, systemBuffer))
          << "entry " << i << " lets another account change the folder";
      ++changers;
    }
    EXPECT_EQ(changers, 2);
    LocalFree(sd);
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace zq::win32
