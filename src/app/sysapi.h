#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/text_buffer.h"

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

  // Page services (one file each under app/services/, named after it). The
  // texts point into the call message and live until the service returns.
  void MoveFile(std::string_view fromPath, std::string_view toPath);
  void OpenBrowser(std::string_view url);
  void OpenDataFolder();
  void PromptForFolder();
  void ReadDirectory(std::string_view path);
  void ReadFile(std::string_view fileName);
  void UnzipFile(std::string_view fileName);
  void WriteFile(std::string_view fileName, std::string_view fileData, bool binary);

  // Appends the record's JSON form to `out`.
  void appendJson(TextBuffer& out) const;
};

}  // namespace zq
