/*
 * Writes page data to an already resolved target through a staged file. Both writers open the
 * folder, then the staged file, write, and commit last; an error on the way returns before the
 * commit. DoWriteFile finds the base64 payload before it opens anything.
 */
#include "app/functions/write_file.h"

#include "core/base64.h"
#include "core/work_progress.h"
#include "platform/folder_below.h"

namespace zq {
namespace {

constexpr unsigned kFileMode = 0644;

Error openTarget(platform::FolderBelow& below, platform::StagedFileBelow& file,
                 const std::string& folder, const PathBelow& target) {
  if (Error e = below.open(folder)) return e;
  return file.open(below, target, kFileMode);
}

}  // namespace

bool dataUrlPayload(std::string_view dataStr, std::string_view& payload) {
  constexpr std::string_view kMarker = "base64";
  const std::size_t at = dataStr.find(kMarker);
  // For "data:;base64,QUJD" the marker is at 6, so the payload starts at 6 + 7 = 13. The character
  // skipped after the marker is not compared with a comma, and a text ending right after it gives
  // an empty payload and true.
  if (at == std::string_view::npos || dataStr.size() - at < kMarker.size() + 1) return false;
  payload = dataStr.substr(at + kMarker.size() + 1);
  return true;
}

Error DoWriteText(const std::string& folder, const PathBelow& target, std::string_view bytes) {
  platform::FolderBelow below;
  // Declared after `below`, so it is destroyed first, while the folder it was opened through still
  // exists.
  platform::StagedFileBelow file;
  if (Error e = openTarget(below, file, folder, target)) return e;
  if (Error e = file.write(bytes.data(), bytes.size())) return e;
  return file.commit();
}

Error DoWriteFile(const std::string& folder, const PathBelow& target, std::string_view dataStr) {
  std::string_view payload;
  if (!dataUrlPayload(dataStr, payload)) return Error::make("not a base64 data URL");
  platform::FolderBelow below;
  platform::StagedFileBelow file;
  if (Error e = openTarget(below, file, folder, target)) return e;
  // Decoded pieces go straight to the new file; a fault further on discards
  // it, so nothing of an invalid payload ever replaces the target. The
  // window gets its turn between pieces.
  WorkTurns turns;
  // Serves progress only and ignores padding: "QUI=" counts as 4 / 4 * 3 = 3 bytes but decodes to
  // 2.
  const std::uint64_t total = payload.size() / 4 * 3;
  std::uint64_t written = 0;
  if (Error e = base64::decode(payload, [&](const char* data, std::size_t size) {
        written += size;
        turns.reportAndServeWindow(written, total);
        return file.write(data, size);
      })) {
    return e;
  }
  return file.commit();
}

}  // namespace zq
