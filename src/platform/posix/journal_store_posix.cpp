#include "platform/journal_store.h"

#include "platform/folder_below.h"
#include "platform/step_observer.h"

namespace zq::platform {

namespace {
constexpr const char* kJournalName = ".zq-journal";
constexpr const char* kStagedSuffix = ".new";
}  // namespace

struct JournalStore::State {
  std::string appFolder;
  PathBelow path;    // the journal
  PathBelow staged;  // its next version while it is written
};

JournalStore::JournalStore() : state_(std::make_unique<State>()) {}
JournalStore::~JournalStore() = default;

Error JournalStore::open(const std::string& appFolder) {
  state_->appFolder = appFolder;
  BelowRules rules;
  rules.kind = NameKind::Entry;
  if (Error e = placeBelow(appFolder, kJournalName, rules, state_->path)) return e;
  if (Error e =
          placeBelow(appFolder, std::string(kJournalName) + kStagedSuffix, rules, state_->staged)) {
    return e;
  }
  FolderBelow app;
  if (Error e = app.open(appFolder)) return e;
  // A record that a kill left half written was never the journal.
  ignoreFailure(app.removeAll(state_->staged));
  return {};
}

Error JournalStore::read(std::string& bytes, std::uint64_t largest) {
  bytes.clear();
  // The folder is held for one read or write only: a move may take the
  // application folder itself away.
  FolderBelow app;
  if (Error e = app.open(state_->appFolder)) return e;
  ReadableFile file;
  if (Error e = app.openRead(state_->path, file)) return e.isNotFound() ? Error() : e;
  if (file.size() > largest) return Error::make(state_->path.text() + ": too large for a journal");
  bytes.resize(static_cast<std::size_t>(file.size()));
  std::size_t got = 0;
  if (Error e = file.readAt(0, bytes.data(), bytes.size(), got)) return e;
  bytes.resize(got);
  return {};
}

Error JournalStore::write(std::string_view bytes) {
  FolderBelow app;
  if (Error e = app.open(state_->appFolder)) return e;
  const PathBelow& staged = state_->staged;
  // One left by a kill while it was written was never the journal.
  if (Error e = app.removeAll(staged)) return e;
  if (bytes.empty()) {
    if (Error e = app.removeAll(state_->path)) return e;
    return app.syncNames();
  }
  NewFile file;
  if (Error e = app.createFile(staged, 0600, file)) return e;
  const std::size_t half = bytes.size() / 2;
  Error error = file.write(bytes.data(), half);
  reachedStep("journal staged");
  if (!error) error = file.write(bytes.data() + half, bytes.size() - half);
  if (!error) error = file.syncData();
  if (!error) error = file.finish();
  if (!error) error = app.rename(file, state_->path, true);
  if (!error) error = app.syncNames();
  if (error) {
    file = NewFile();
    ignoreFailure(app.removeAll(staged));
  }
  return error;
}

}  // namespace zq::platform
