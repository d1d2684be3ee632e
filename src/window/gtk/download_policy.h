#pragma once

#include <string>

typedef struct _WebKitWebContext WebKitWebContext;

namespace zq {

class GtkWindowObserver;

// No download happens without the user's choice. A download that a document
// of the start URL's origin started asks for its file in the system's save
// dialog, which itself confirms the replacement of a file that exists;
// every other download is cancelled before anything is written. `observer`
// (may be null) is told of each save dialog; it and the context outlive the
// watch.
void watchDownloads(WebKitWebContext* context, std::string startUrl, GtkWindowObserver* observer);

// The document that started a download, as the engine tells it: the address
// that it sends as the request's referrer, else the download's own address
// (a blob: or data: address made by the document). Pure, for the tests.
std::string downloadInitiator(const char* referrer, const char* downloadUrl);

}  // namespace zq
