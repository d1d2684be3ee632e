#pragma once

#include <optional>
#include <string>
#include <vector>

typedef struct _WebKitWebContext WebKitWebContext;

namespace zq {

// Where a save dialog is answered without the user (the end-to-end tests):
// each dialog in turn gets the full path to save to, or nothing to cancel.
struct SaveDialogAnswers {
  bool enabled = false;
  std::vector<std::optional<std::string>> answers;
  std::size_t next = 0;
};

// No download happens without the user's choice. A download that a document
// of the start URL's origin started asks for its file in the system's save
// dialog, which itself confirms the replacement of a file that exists;
// every other download is cancelled before anything is written. `answers`
// (may be null) stands in for the user; it and the context outlive the
// watch.
void watchDownloads(WebKitWebContext* context, std::string startUrl, SaveDialogAnswers* answers);

// The document that started a download, as the engine tells it: the address
// that it sends as the request's referrer, else the download's own address
// (a blob: or data: address made by the document). Pure, for the tests.
std::string downloadInitiator(const char* referrer, const char* downloadUrl);

}  // namespace zq
