#include "app/functions/unzip.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/host.h"
#include "core/utf.h"
#include "core/zip_reader.h"
#include "platform/folder_below.h"
#include "platform/fs.h"

namespace zq {

namespace {

// Large enough that writes and reads of big entries go in few system calls,
// small enough that extraction runs in fixed, modest memory.
constexpr std::size_t kCopyBuffer = 1 << 20;
constexpr std::size_t kMinCopyBuffer = 64 * 1024;

class ArchiveFile final : public zip::ByteSource {
 public:
  Error open(const std::string& path) { return file_.open(path); }
  Error readAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t& got) override {
    return file_.readAt(offset, buffer, n, got);
  }
  std::uint64_t size() const override { return file_.size(); }

 private:
  platform::ReadableFile file_;
};

// Writes one file entry beside its target and puts it in place only when its
// data is complete and verified; on any failure nothing of it stays.
Error writeFileEntry(platform::FolderBelow& below, zip::EntryReader& reader,
                     const zip::Entry& entry, const std::string& target,
                     std::vector<std::uint8_t>& buffer) {
  if (Error e = below.makeFolders(unzip::parentOf(target, path::kPlatform), 0777)) return e;
  platform::StagedFileBelow out;
  if (Error e = out.open(below, target, entry.mode)) return e;
  if (Error e = reader.open(entry)) return e;
  // Grows with the largest entry so far, up to its fixed limit.
  const std::size_t want =
      static_cast<std::size_t>(std::clamp<std::uint64_t>(entry.size, kMinCopyBuffer, kCopyBuffer));
  if (buffer.size() < want) buffer.resize(want);
  for (;;) {
    std::size_t got = 0;
    if (Error e = reader.read(buffer.data(), buffer.size(), got)) return e;
    if (got == 0) break;
    if (Error e = out.write(buffer.data(), got)) return e;
  }
  return out.commit();
}

}  // namespace

unzip::Placement placeChecked(std::string_view src, std::string_view plugName,
                              std::string_view name, path::Style style,
                              const FullPathFn& fullPath) {
  unzip::Placement place = unzip::placeEntry(src, plugName, name, style);
  // The entry is written under the target as named, not under the form that
  // the check gives.
  std::string checked;
  if (place.inside && checkContained(src, place.target, style, fullPath, checked)) {
    place.inside = false;
  }
  return place;
}

Error DoUnzip(Host& host, const std::string& src, std::string_view filename) {
  const std::string archivePath = src + std::string(filename);
  ArchiveFile file;
  if (Error e = file.open(archivePath)) return e;
  zip::Archive archive;
  if (Error e = archive.open(file)) return e;

  // Every write, removal and new folder is resolved from this one handle of
  // the application folder and never passes through a link below it.
  // A folder that cannot be opened fails at the first entry to write.
  platform::FolderBelow below;
  const Error folderError = below.open(src);

  const std::string plugName = unzip::packageName(filename, path::kPlatform);
  const FullPathFn fullPath = platformFullPath();
  zip::EntryReader reader(file);
  std::vector<std::uint8_t> buffer;
  for (const zip::Entry& entry : archive.entries()) {
    // Entry names are bytes: those outside valid UTF-8 become U+FFFD.
    const unzip::Placement place =
        placeChecked(src, plugName, utf::repaired(entry.name), path::kPlatform, fullPath);
    for (const std::string& line : place.traces) host.trace(line);
    const auto illegal = [&place] { return Error::make(place.target + ": illegal file path"); };
    if (!place.inside) return illegal();
    // Replacing the archive, or a folder that holds it, would destroy the
    // entries not yet read.
    if (unzip::holdsPath(place.target, archivePath, path::kPlatform)) {
      return Error::make(place.target + ": holds the package being extracted");
    }
    if (folderError) return folderError;
    // A link below the folder on the way to the target is as illegal as a
    // name that leaves it. Other failures of the removal show in the steps
    // below; a folder that cannot be made is passed over.
    if (platform::isRefusal(below.removeAll(place.target))) return illegal();
    if (entry.isFolder) {
      if (platform::isRefusal(below.makeFolders(place.target, 0777))) return illegal();
      continue;
    }
    if (Error e = writeFileEntry(below, reader, entry, place.target, buffer)) {
      return platform::isRefusal(e) ? illegal() : e;
    }
  }
  return {};
}

}  // namespace zq
