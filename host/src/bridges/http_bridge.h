// The native HTTP bridge: the page's service requests, sent by libsoup with the shared cookie store.
//
// Commands (args -> answer):
//   http.fetch            {method, url, headers: [[name, value]...], body: base64 | null,
//                          maxRedirections?, connectTimeout? (ms), proxy?, danger?}  -> {rid}
//   http.fetch_send       {rid} -> {status, statusText, url, headers: [[name, value]...], rid, bodyId}
//   http.fetch_read_body  {bodyId} -> base64 of (chunk bytes + one flag byte): 1 = ended (no data)
//   http.fetch_cancel     {rid}     http.fetch_cancel_body  {bodyId}
//   http.fetch_append_body {rid, data: base64 of up to 3 MiB} -> {bytes: total so far}
//                         a body the page made itself, sent in pieces between http.fetch (with
//                         no body) and http.fetch_send, so no single call holds the main loop
// Instead of `body`, a request may name files the user chose (file_handles.h), streamed from disk:
//   bodyFile: handle                      the file is the whole body (its type unless the page
//                                         sets Content-Type)
//   bodyOffset?, bodyLength?              with bodyFile: only those bytes (one part of a multipart
//                                         upload); the range must lie inside the file
//   multipart: [{name, value} | {name, file: handle, filename?, type?}...]
//                                         a multipart/form-data body; the host picks the boundary
//                                         and sets Content-Type
//
// On the scheme path a request may ask `reportProgress: true`: while its body goes out, the window
// gets the event "http-upload-progress" {ticket, sent, total} a few times a second and for the
// last byte (ticket: the one its fetch used). Cancelling the ticket stops the body mid-way.
//
// Threads: every network operation runs on one dedicated network thread that owns the SoupSession
// and its GMainContext, using libsoup's asynchronous API. Many requests are in flight at once on
// that thread (I/O is multiplexed, not one thread per request); connections, including HTTP/2
// ones, are shared between them; cancellation is a GCancellable. Answers are posted back to the
// context that created the bridge (the main loop), where the command replies are completed.
//
// Safety: URLs are checked against the HTTP scope on start and again on every redirect (redirects
// are followed here, not inside libsoup, so a redirect can never leave the scope). Certificate
// checks are never relaxed; an extra CA is added to the system trust, never in its place.
// Set-Cookie headers stay in the cookie store and are not handed to the page.
#pragma once

#include <libsoup/soup.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "command_router.h"
#include "cookie_store.h"
#include "expected.h"
#include "file_handles.h"
#include "glib_handles.h"
#include "http_scope.h"
#include "permissions.h"
#include "tls_trust.h"
#include "version.h"

namespace mavoli {

inline constexpr const char* kUploadProgressEvent = "http-upload-progress";

struct HttpBridgeConfig {
  std::string extra_ca_file;  // PEM; empty for system trust only. Relative paths are made absolute.
  std::string system_ca_bundle = kSystemCaBundle;
  std::string user_agent = "Mavoli/" + std::string(build_version());
  unsigned max_connections_per_host = 6;
  size_t chunk_size = 64 * 1024;  // one read from the network
  // One http.fetch_read_body answer: the first read plus whatever has already arrived, up to this.
  // Each answer is a page round trip, so a fast download should not pay one per 64 KiB.
  size_t max_reply_bytes = 1024 * 1024;
  unsigned default_max_redirections = 20;
};

// The head of a response answered through the app:// scheme: what WebKit needs to finish the
// page's fetch, with the body still arriving through `body`.
struct StreamedHead {
  unsigned status = 0;
  std::string reason;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string url;  // the final URL after redirects
  GObjectPtr<GInputStream> body;
  int64_t length = -1;  // body bytes when known
};
// Called once on the bridge's owning (main) thread: the head, or why there is none.
using StreamedAnswer = std::function<void(Expected<StreamedHead>)>;

class HttpBridge final : public HttpHandleOwners, public std::enable_shared_from_this<HttpBridge> {
 public:
  // The cookie store must outlive the bridge.
  static Expected<std::shared_ptr<HttpBridge>> create(HttpScope scope, CookieStore& cookies,
                                                      HttpBridgeConfig config = {});
  ~HttpBridge() override;

  HttpBridge(const HttpBridge&) = delete;
  HttpBridge& operator=(const HttpBridge&) = delete;

  // Registers the five commands; each holds the bridge weakly. Call once the bridge is shared.
  void register_commands(CommandRouter& router);

  void fetch(const CallerInfo& caller, const nlohmann::json& args, CommandReplyPtr reply);
  void send(const CallerInfo& caller, const nlohmann::json& args, CommandReplyPtr reply);
  void read_body(const CallerInfo& caller, const nlohmann::json& args, CommandReplyPtr reply);
  void cancel(const CallerInfo& caller, const nlohmann::json& args, CommandReplyPtr reply);
  void cancel_body(const CallerInfo& caller, const nlohmann::json& args, CommandReplyPtr reply);
  void append_body(const CallerInfo& caller, const nlohmann::json& args, CommandReplyPtr reply);

  // One round trip per request: the page collects one-time tickets ahead of time
  // (http.stream_tickets {count} -> [ticket...]), then fetches app://localhost/<prefix>/<ticket>;
  // the scheme side calls start_stream with what the page asked for. A ticket works once and only
  // for the window it was minted for. http.stream_cancel {ticket} stops a request whose head has
  // not arrived yet (after that, the page stops the body by cancelling its reader).
  void stream_tickets(const CallerInfo& caller, const nlohmann::json& args, CommandReplyPtr reply);
  void stream_cancel(const CallerInfo& caller, const nlohmann::json& args, CommandReplyPtr reply);
  // `request` has the form of http.fetch's arguments without the body; `body` may be null. The
  // URL goes through the same scope check as http.fetch.
  void start_stream(const std::string& window_label, const std::string& ticket, const nlohmann::json& request,
                    GBytes* body, StreamedAnswer answer);
  // The same without a ticket, for the host's own requests on a window's behalf (downloads).
  void open_stream(const std::string& window_label, const nlohmann::json& request, GBytes* body,
                   StreamedAnswer answer, const std::string& ticket = {});

  // Where bodyFile and multipart file parts are looked up: handles of files the user chose. Set
  // once, before the first request; without it, requests that name a file are refused.
  using FileLookup = std::function<std::optional<ChosenFile>(std::string_view owner, std::string_view handle)>;
  void set_file_lookup(FileLookup lookup) { file_lookup_ = std::move(lookup); }

  // Where upload progress goes (window label, payload); called on the owning (main) thread. Set
  // once, before the first request; without it no progress is reported.
  using ProgressSink = std::function<void(const std::string& window_label, const nlohmann::json& payload)>;
  void set_progress_sink(ProgressSink sink) { progress_sink_ = std::move(sink); }

  // Cancels and forgets every request and body of a window (its page went away or it closed).
  void release_window(const std::string& window_label);

  std::optional<std::string> request_owner(uint64_t request_id) const override;
  std::optional<std::string> body_owner(uint64_t body_id) const override;

  struct Request;
  struct Body;
  class NetworkThread;

 private:
  HttpBridge(HttpScope scope, HttpBridgeConfig config);

  // The checks and fields shared by http.fetch and the scheme path; the body is left to them.
  Expected<std::shared_ptr<Request>> request_from_args(const std::string& owner, const nlohmann::json& args);
  void start_exchange(std::shared_ptr<Request> request);  // network thread
  Status attach_streamed_body(Request& request, SoupMessage* message);  // network thread
  void follow_upload(const Request& request, SoupMessage* message);     // network thread
  void answer_streamed(std::shared_ptr<Request> request, GObjectPtr<GInputStream> stream);  // network thread
  void decode_body_then_start(std::shared_ptr<Request> request);
  void on_sent(std::shared_ptr<Request> request, GAsyncResult* result);
  void start_read(std::shared_ptr<Body> body);  // network thread
  void on_read(std::shared_ptr<Body> body, GAsyncResult* result);
  void forget_body(uint64_t id);

  HttpScope scope_;
  HttpBridgeConfig config_;
  FileLookup file_lookup_;
  ProgressSink progress_sink_;
  GMainContext* reply_context_ = nullptr;  // owned reference
  std::unique_ptr<NetworkThread> network_;

  mutable std::mutex registry_mutex_;
  uint64_t next_id_ = 1;
  std::map<uint64_t, std::shared_ptr<Request>> requests_;
  std::map<uint64_t, std::shared_ptr<Body>> bodies_;
  std::map<std::string, std::string> tickets_;                    // unused ticket -> window
  std::map<std::string, std::shared_ptr<Request>> streams_;       // ticket -> request before its head
};

}  // namespace mavoli
