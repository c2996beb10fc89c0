/*
 * Runs a download from request to finished file. The http.download handler checks the arguments,
 * strips the naming fields and passes the rest to the HTTP bridge; when the response head arrives,
 * it picks a name, reserves a file and starts an asynchronous splice from body to file. A
 * heap-allocated SaveJob carries the reply and both streams across that wait, and finish_save
 * takes it back, settles the call and frees it. Once a file is reserved, the later failure paths
 * delete it before rejecting.
 */
#include "saved_downloads.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixoutputstream.h>
#include <glib/gstdio.h>
#include <libsoup/soup.h>

#include "downloads.h"
#include "glib_handles.h"
#include "http_bridge.h"
#include "notifications.h"

namespace mavoli {
namespace {

using nlohmann::json;

// Header names are case-insensitive in HTTP, hence the ASCII comparison without case. With
// repeated headers the first one wins.
std::optional<std::string> header_of(const StreamedHead& head, const char* name) {
  for (const auto& [key, value] : head.headers) {
    if (g_ascii_strcasecmp(key.c_str(), name) == 0) return value;
  }
  return std::nullopt;
}

// Everything the splice needs until it completes. It owns both streams; `notifications` is
// borrowed and may be null.
struct SaveJob {
  CommandReplyPtr reply;
  std::string path;
  std::string name;
  Notifications* notifications;
  GObjectPtr<GInputStream> body;
  GObjectPtr<GOutputStream> file;
};

void finish_save(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back the ownership given up when the splice started, so each return below frees the job
  // and its references to the streams.
  std::unique_ptr<SaveJob> job(static_cast<SaveJob*>(data));
  g_autoptr(GError) error = nullptr;
  gssize size = g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, &error);
  // A negative size is the error result; zero is a valid, empty download.
  if (size < 0) {
    g_unlink(job->path.c_str());  // nothing half-written is left for the user to mistake for the file
    return job->reply->reject("download failed: " + std::string(error->message));
  }
  if (job->notifications) {
    job->notifications->show("Download complete", job->name, [](Status) {});
  }
  job->reply->resolve(json{{"name", job->name}, {"size", size}});
}

}  // namespace

std::string suggested_download_name(const std::optional<std::string>& content_disposition, const std::string& url,
                                    const std::string& fallback) {
  if (content_disposition) {
    // libsoup reads both filename and the RFC 5987 filename* (decoded into "filename").
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Disposition", content_disposition->c_str());
    g_autofree char* disposition = nullptr;
    GHashTable* params = nullptr;
    std::string name;
    // `params` is filled in only when parsing succeeds, so the table is used and destroyed inside
    // this branch alone.
    if (soup_message_headers_get_content_disposition(headers, &disposition, &params)) {
      const char* filename = static_cast<const char*>(g_hash_table_lookup(params, "filename"));
      // The string belongs to the table, so it is copied before the table is destroyed.
      if (filename) name = filename;
      g_hash_table_destroy(params);
    }
    soup_message_headers_unref(headers);
    if (!name.empty()) return name;
  }
  if (!fallback.empty()) return fallback;
  g_autoptr(GUri) uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  std::string path = uri ? g_uri_get_path(uri) : "";
  std::string last = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  g_autofree char* decoded = g_uri_unescape_string(last.c_str(), nullptr);
  // Null means an invalid escape; empty means the path ended in a slash or had no segment. Both
  // end in the fixed name.
  if (decoded && *decoded) return decoded;
  return "download";
}

void register_saved_downloads(CommandRouter& router, std::weak_ptr<HttpBridge> weak_bridge, std::string folder,
                              Notifications* notifications) {
  router.add("http.download", [weak_bridge, folder, notifications](const CallerInfo& caller, const json& args,
                                                                   CommandReplyPtr reply) {
    // The command holds only a weak reference, so it does not keep the bridge alive, and a late
    // call gets an error.
    auto bridge = weak_bridge.lock();
    if (!bridge) return reply->reject("the HTTP bridge has stopped");
    if (!args.is_object()) return reply->reject("http.download expects an object");
    // A copy, because `name` and `fallbackName` are removed below and only the remaining fields go
    // to the bridge.
    json request = args;
    std::optional<std::string> name;
    if (auto it = request.find("name"); it != request.end()) {
      if (!it->is_string()) return reply->reject("name must be text");
      name = it->get<std::string>();
      request.erase(it);
    }
    std::string fallback;
    if (auto it = request.find("fallbackName"); it != request.end()) {
      if (!it->is_string()) return reply->reject("fallbackName must be text");
      fallback = it->get<std::string>();
      request.erase(it);
    }
    for (const char* body_field : {"body", "bodyFile", "multipart"}) {
      if (request.contains(body_field)) return reply->reject("http.download sends no body");
    }
    bridge->open_stream(caller.window_label, request, nullptr,
                        [reply, name, fallback, folder, notifications](Expected<StreamedHead> head) {
                          if (!head) return reply->reject(head.error());
                          if (head->status < 200 || head->status > 299) {
                            // Dropping the body closes the pipe, which stops the transfer.
                            return reply->reject("download failed: HTTP " + std::to_string(head->status));
                          }
                          // A `name` from the page takes precedence over the suggestion, and
                          // whichever is chosen goes through the same cleaning.
                          std::string clean = clean_download_name(
                              name.value_or(suggested_download_name(header_of(*head, "Content-Disposition"), head->url, fallback)));
                          auto reserved = reserve_download_file(folder, clean);
                          if (!reserved) return reply->reject(reserved.error());
                          // There is no O_CREAT, so this relies on the reservation having already
                          // created the file.
                          int fd = open(reserved->c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
                          if (fd < 0) {
                            g_unlink(reserved->c_str());
                            return reply->reject("cannot write " + *reserved + ": " + g_strerror(errno));
                          }
                          // The reserved path, not the cleaned name, gives the name that is
                          // reported and shown.
                          g_autofree char* base = g_path_get_basename(reserved->c_str());
                          // The output stream owns `fd` and closes it (TRUE). The raw pointer is
                          // owned by finish_save from here on.
                          auto* job = new SaveJob{reply, *reserved, base, notifications, std::move(head->body),
                                                  adopt(g_unix_output_stream_new(fd, TRUE))};
                          g_output_stream_splice_async(
                              job->file.get(), job->body.get(),
                              static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                                                    G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
                              G_PRIORITY_DEFAULT, nullptr, finish_save, job);
                        });
  });
}

}  // namespace mavoli
