// A stand-in for the programs that the host starts: it records the arguments
// it received, split by the system's own rules, and ends with a chosen
// status.
//
//   ZQ_RECORD_FILE  file to append to: the program's own name, then each
//                   argument, each followed by a NUL, then a line break
//   ZQ_RECORD_EXIT  exit status (default 0)
//   ZQ_RECORD_GATE  wait (up to 20 s) until this file exists before recording
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>

namespace {

std::string narrow(const wchar_t* text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? static_cast<size_t>(n - 1) : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

std::vector<std::string> receivedArguments() {
  int count = 0;
  wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(narrow(list[i]));
  LocalFree(list);
  return args;
}

std::string ownName() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(path).stem().string();
}

}  // namespace
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Appends the line to the file in one write that lands whole at its end,
// even while other recorders started side by side append to it too.
void appendLine(const std::filesystem::path& file, const std::string& line) {
#ifdef _WIN32
  // The recorders take turns: not every system appends in one step (under
  // Wine, a write to the end of a file looks up the size and then writes
  // there, so two recorders can write over each other).
  HANDLE turn = CreateMutexW(nullptr, FALSE, L"Local\\zq-record-args");
  if (turn != nullptr) WaitForSingleObject(turn, 20000);
  HANDLE out = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(out);
  }
  if (turn != nullptr) {
    ReleaseMutex(turn);
    CloseHandle(turn);
  }
#else
  const int out = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (out < 0) return;
  const ssize_t written = write(out, line.data(), line.size());
  (void)written;
  close(out);
#endif
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  const std::vector<std::string> args = receivedArguments();
  const std::string name = ownName();
#else
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::string name = std::filesystem::path(argv[0]).filename().string();
#endif
  if (const char* gate = std::getenv("ZQ_RECORD_GATE"); gate != nullptr && *gate != '\0') {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(gate) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
#ifdef _WIN32
  const wchar_t* file = _wgetenv(L"ZQ_RECORD_FILE");
#else
  const char* file = std::getenv("ZQ_RECORD_FILE");
#endif
  if (file != nullptr && *file != 0) {
    std::string line = name + '\0';
    for (const std::string& arg : args) line += arg + '\0';
    line += '\n';
    appendLine(std::filesystem::path(file), line);
  }
  const char* status = std::getenv("ZQ_RECORD_EXIT");
  return status != nullptr ? std::atoi(status) : 0;
}
