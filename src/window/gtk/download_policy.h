#pragma once

#include <string>

typedef struct _WebKitWebContext WebKitWebContext;

namespace zq {

class DocumentPolicy;
class GtkWindowObserver;

// No download happens without the user's choice. A download that a document
// of the start URL's origin started (as `documents` counts it) asks for its
// file in the system's save dialog, which itself confirms the replacement of
// a file that exists; every other download, and one whose document cannot
// be named, is cancelled before anything is written. `observer` (may be
// null) is told of each save dialog; it and the context outlive the watch.
void watchDownloads(WebKitWebContext* context, const DocumentPolicy& documents,
                    GtkWindowObserver* observer);

// The document that started a download, as the engine tells it: the address
// that it sends as the request's referrer, else the document that made a
// blob: address; nothing otherwise. Pure, for the tests.
std::string downloadInitiator(const char* referrer, const char* downloadUrl);

}  // namespace zq
