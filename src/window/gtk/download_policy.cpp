#include "window/gtk/download_policy.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <utility>

#include "window/document_policy.h"
#include "window/gtk/window_observer.h"

namespace zq {
namespace {

struct Policy {
  DocumentPolicy documents;
  GtkWindowObserver* observer;
};

// One save dialog for one download; it lives until the dialog answers.
struct SaveDialog {
  WebKitDownload* download;  // strong reference
  GtkWidget* dialog;
};

void finish(SaveDialog* save, int response) {
  gchar* path = response == GTK_RESPONSE_ACCEPT
                    ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(save->dialog))
                    : nullptr;
  gchar* uri = path ? g_filename_to_uri(path, nullptr, nullptr) : nullptr;
  if (uri) {
    // The dialog confirmed the replacement of a file that exists, so the
    // engine may replace it; it writes nothing before this.
    webkit_download_set_allow_overwrite(save->download, TRUE);
    webkit_download_set_destination(save->download, uri);
  } else {
    webkit_download_cancel(save->download);
  }
  g_free(uri);
  g_free(path);
  gtk_widget_destroy(save->dialog);
  g_object_unref(save->download);
  delete save;
}

void onResponse(GtkDialog*, int response, gpointer data) {
  finish(static_cast<SaveDialog*>(data), response);
}

gboolean onDecideDestination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* policy = static_cast<Policy*>(data);
  WebKitURIRequest* request = webkit_download_get_request(download);
  SoupMessageHeaders* headers = request ? webkit_uri_request_get_http_headers(request) : nullptr;
  const char* referrer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  const char* url = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!policy->documents.isStartDocument(downloadInitiator(referrer, url))) {
    webkit_download_cancel(download);
    return TRUE;
  }
  WebKitWebView* view = webkit_download_get_web_view(download);
  GtkWidget* top = view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      "Save File", top && gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr,
      GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel", GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT,
      nullptr);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
  if (suggested && *suggested)
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), suggested);
  auto* save = new SaveDialog{WEBKIT_DOWNLOAD(g_object_ref(download)), dialog};
  g_signal_connect(dialog, "response", G_CALLBACK(onResponse), save);
  if (policy->observer) policy->observer->saveDialogShown(dialog);
  gtk_widget_show(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
  // The download waits until the dialog sets its destination or cancels it.
  return TRUE;
}

void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), data);
}

}  // namespace

std::string downloadInitiator(const char* referrer, const char* downloadUrl) {
  if (referrer && *referrer) return referrer;
  std::string url = downloadUrl ? downloadUrl : "";
  // A blob: address carries the origin of the document that made it. Any
  // other address names no document: a frame may have withheld its
  // referrer, and the address itself says nothing of who asked for it.
  if (url.rfind("blob:", 0) == 0) return url.substr(5);
  return {};
}

void watchDownloads(WebKitWebContext* context, const DocumentPolicy& documents,
                    GtkWindowObserver* observer) {
  auto* policy = new Policy{documents, observer};
  g_signal_connect_data(
      context, "download-started", G_CALLBACK(onDownloadStarted), policy,
      [](gpointer data, GClosure*) { delete static_cast<Policy*>(data); },
      static_cast<GConnectFlags>(0));
}

}  // namespace zq
