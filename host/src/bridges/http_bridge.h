// The native HTTP bridge: the page's service requests, sent by libsoup with the shared cookie store.
//
// Commands (args -> answer):
//   http.fetch            {method, url, headers: [[name, value]...], body: base64 | null,
//                          maxRedirections?, connectTimeout? (ms), proxy?, danger?}  -> {rid}
//   http.fetch_send       {rid} -> {status, statusText, url, headers: [[name, value]...], rid, bodyId}
//   http.fetch_read_body  {bodyId} -> base64 of (chunk bytes + one flag byte): 1 = ended (no data)
//   http.fetch_cancel     {rid}     http.fetch_cancel_body  {bodyId}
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
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "command_router.h"
#include "cookie_store.h"
#include "expected.h"
#include "glib_handles.h"
#include "http_scope.h"
#include "permissions.h"
#include "tls_trust.h"
#include "version.h"

namespace mavoli {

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

class HttpBridge final : public HttpHandleOwners {
 public:
  // The cookie store must outlive the bridge.
  static Expected<std::shared_ptr<HttpBridge>> create(HttpScope scope, CookieStore& cookies,
                                                      HttpBridgeConfig config = {});
  ~HttpBridge() override;

  HttpBridge(const HttpBridge&) = delete;
  HttpBridge& operator=(const HttpBridge&) = delete;

  void register_commands(CommandRouter& router);

  void fetch(const CallerInfo& caller, const nlohmann::json& args, CommandReplyPtr reply);
  void send(const CallerInfo& caller, const nlohmann::json& args, CommandReplyPtr reply);
  void read_body(const CallerInfo& caller, const nlohmann::json& args, CommandReplyPtr reply);
  void cancel(const CallerInfo& caller, const nlohmann::json& args, CommandReplyPtr reply);
  void cancel_body(const CallerInfo& caller, const nlohmann::json& args, CommandReplyPtr reply);

  // Cancels and forgets every request and body of a window (its page went away or it closed).
  void release_window(const std::string& window_label);

  std::optional<std::string> request_owner(uint64_t request_id) const override;
  std::optional<std::string> body_owner(uint64_t body_id) const override;

  struct Request;
  struct Body;
  class NetworkThread;

 private:
  HttpBridge(HttpScope scope, HttpBridgeConfig config);

  void start_exchange(std::shared_ptr<Request> request);  // network thread
  void decode_body_then_start(std::shared_ptr<Request> request);
  void on_sent(std::shared_ptr<Request> request, GAsyncResult* result);
  void start_read(std::shared_ptr<Body> body);  // network thread
  void on_read(std::shared_ptr<Body> body, GAsyncResult* result);
  void forget_body(uint64_t id);

  HttpScope scope_;
  HttpBridgeConfig config_;
  GMainContext* reply_context_ = nullptr;  // owned reference
  std::unique_ptr<NetworkThread> network_;

  mutable std::mutex registry_mutex_;
  uint64_t next_id_ = 1;
  std::map<uint64_t, std::shared_ptr<Request>> requests_;
  std::map<uint64_t, std::shared_ptr<Body>> bodies_;
};

}  // namespace mavoli
