#pragma once

#include <cstdint>
#include <string>

namespace zq {

struct Host;

// The record that the page sees as api.data, and the page services that run
// on it. Field order is the order of its JSON form.
struct SysAPI {
  std::string DataPath;
  std::string OperativeSystem;
  std::string FileList;
  std::string ChosenFolder;
  std::string FileData;
  std::int64_t Version = 0;

  Host* host = nullptr;  // not part of the record

  void clear();

  // Page services (one file per service group under app/services/).
  void MoveFile(const std::string& fromPath, const std::string& toPath);
  void OpenBrowser(const std::string& url);
  void OpenDataFolder();
  void PromptForFolder();
  void ReadDirectory(const std::string& path);
  void ReadFile(const std::string& fileName);
  void UnzipFile(const std::string& fileName);
  void WriteFile(const std::string& fileName, const std::string& fileData, bool binary);

  // Appends the record's JSON form to `out`.
  void appendJson(std::string& out) const;
};

}  // namespace zq
