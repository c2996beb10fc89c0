#include "http_bridge.h"

#include <gio/gio.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>
#include <vector>

#include "main_context_post.h"

namespace mavoli {

using nlohmann::json;

namespace {

struct BytesUnref {
  void operator()(GBytes* bytes) const {
    if (bytes) g_bytes_unref(bytes);
  }
};
using BytesPtr = std::unique_ptr<GBytes, BytesUnref>;

constexpr const char* kCancelled = "Request cancelled";

bool is_token(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!(g_ascii_isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos))
      return false;
  }
  return true;
}

bool is_header_value(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Standard padded base64 as produced by the page; anything else is refused rather than guessed at.
bool is_base64(std::string_view text) {
  if (text.size() % 4 != 0) return false;
  size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  for (size_t i = 0; i + padding < text.size(); ++i) {
    char c = text[i];
    if (!(g_ascii_isalnum(c) || c == '+' || c == '/')) return false;
  }
  return true;
}

// Decodes once into the bytes the request will send.
BytesPtr decode_body(const std::string& base64) {
  if (base64.empty()) return nullptr;
  gsize length = 0;
  guchar* data = g_base64_decode(base64.c_str(), &length);
  return BytesPtr(g_bytes_new_take(data, length));
}

std::string base64_of(const std::vector<guint8>& buffer, size_t length) {
  g_autofree char* text = g_base64_encode(buffer.data(), length);
  return text;
}

bool truthy(const json& value) {
  if (value.is_null()) return false;
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_object()) {
    for (const auto& [key, item] : value.items()) {
      if (truthy(item)) return true;
    }
    return false;
  }
  return true;
}

std::optional<unsigned> optional_count(const json& args, const char* key, std::string* error) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return std::nullopt;
  if (!it->is_number_integer() || it->get<int64_t>() < 0 || it->get<int64_t>() > 600000) {
    *error = std::string("invalid ") + key;
    return std::nullopt;
  }
  return it->get<unsigned>();
}

bool is_redirect(guint status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool same_origin(GUri* a, GUri* b) {
  return g_strcmp0(g_uri_get_host(a), g_uri_get_host(b)) == 0 && g_uri_get_port(a) == g_uri_get_port(b) &&
         g_strcmp0(g_uri_get_scheme(a), g_uri_get_scheme(b)) == 0;
}

void resolve_later(GMainContext* context, CommandReplyPtr reply, json value) {
  post_to_context(context, [reply = std::move(reply), value = std::move(value)] { reply->resolve(value); });
}

void reject_later(GMainContext* context, CommandReplyPtr reply, std::string message) {
  post_to_context(context,
                  [reply = std::move(reply), message = std::move(message)] { reply->reject(message); });
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// State shared between the main thread (commands) and the network thread (libsoup).

struct HttpBridge::Request {
  uint64_t id = 0;
  std::string owner;
  std::string method;
  std::string url;  // normalised by the scope check
  std::vector<std::pair<std::string, std::string>> headers;
  // The page's base64 body until a worker thread decodes it into `body`: a body of hundreds of MB
  // takes seconds to decode, which must not stall the main loop or the other requests.
  std::string body_base64;
  BytesPtr body;
  unsigned max_redirections = 20;
  std::optional<unsigned> connect_timeout_ms;
  GObjectPtr<GCancellable> cancellable = adopt(g_cancellable_new());
  bool sending = false;  // guarded by the registry mutex

  // Network thread only.
  CommandReplyPtr reply;
  GObjectPtr<SoupMessage> message;
  unsigned redirects_followed = 0;
  GSource* connect_timer = nullptr;
  bool timed_out = false;

  void stop_connect_timer() {
    if (connect_timer) {
      g_source_destroy(connect_timer);
      g_source_unref(connect_timer);
      connect_timer = nullptr;
    }
  }
};

struct HttpBridge::Body {
  uint64_t id = 0;
  std::string owner;
  GObjectPtr<GInputStream> stream;
  GObjectPtr<GCancellable> cancellable = adopt(g_cancellable_new());
  bool reading = false;  // guarded by the registry mutex
  bool at_end = false;   // guarded by the registry mutex
  std::vector<guint8> buffer;
  CommandReplyPtr reply;  // network thread only, while reading
};

class HttpBridge::NetworkThread {
 public:
  NetworkThread(TlsTrust trust, SoupCookieJar* jar, const HttpBridgeConfig& config)
      : trust_(std::move(trust)), context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
    std::promise<void> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, &ready, jar, &config] {
      g_main_context_push_thread_default(context_);
      // Configured here, in the thread that will use it, before any request.
      session_ = adopt(soup_session_new_with_options(
          "user-agent", config.user_agent.c_str(), "max-conns-per-host", config.max_connections_per_host,
          "max-conns", std::max(32u, config.max_connections_per_host * 4), nullptr));
      trust_.apply_to(session_.get());
      soup_session_add_feature(session_.get(), SOUP_SESSION_FEATURE(jar));
      ready.set_value();
      g_main_loop_run(loop_);
      // Let cancelled operations finish their callbacks before the session goes.
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (in_flight_.load() > 0 && std::chrono::steady_clock::now() < deadline) {
        g_main_context_iteration(context_, FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      while (g_main_context_iteration(context_, FALSE)) {
      }
      session_.reset();
      g_main_context_pop_thread_default(context_);
    });
    started.wait();
  }

  ~NetworkThread() {
    post([this] { g_main_loop_quit(loop_); });
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  void post(std::function<void()> task) { post_to_context(context_, std::move(task)); }
  GMainContext* context() const { return context_; }
  SoupSession* session() const { return session_.get(); }
  std::atomic<int>& in_flight() { return in_flight_; }

 private:
  TlsTrust trust_;  // outlives the session, which reads its bundle file
  GMainContext* context_;
  GMainLoop* loop_;
  GObjectPtr<SoupSession> session_;
  std::atomic<int> in_flight_{0};
  std::thread thread_;
};

// Carries an owner through a GIO callback: adopted by the callback, freed there.
template <class Item>
struct AsyncCall {
  HttpBridge* bridge;
  std::shared_ptr<Item> item;
};

// ---------------------------------------------------------------------------------------------

HttpBridge::HttpBridge(HttpScope scope, HttpBridgeConfig config)
    : scope_(std::move(scope)),
      config_(std::move(config)),
      reply_context_(g_main_context_ref_thread_default()) {}

Expected<std::shared_ptr<HttpBridge>> HttpBridge::create(HttpScope scope, CookieStore& cookies,
                                                         HttpBridgeConfig config) {
  TlsTrust trust;
  if (!config.extra_ca_file.empty()) {
    auto combined = TlsTrust::with_extra_ca(config.extra_ca_file, config.system_ca_bundle);
    if (!combined) return Failure{combined.error()};
    trust = std::move(combined.value());
  }
  std::shared_ptr<HttpBridge> bridge(new HttpBridge(std::move(scope), std::move(config)));
  bridge->network_ = std::make_unique<NetworkThread>(std::move(trust), cookies.jar(), bridge->config_);
  return bridge;
}

HttpBridge::~HttpBridge() {
  // Released on the network thread, ahead of its shutdown: streams and messages belong there.
  network_->post([this] {
    std::lock_guard lock(registry_mutex_);
    for (auto& [id, request] : requests_) g_cancellable_cancel(request->cancellable.get());
    for (auto& [id, body] : bodies_) g_cancellable_cancel(body->cancellable.get());
    requests_.clear();
    bodies_.clear();
  });
  network_.reset();
  g_main_context_unref(reply_context_);
}

void HttpBridge::register_commands(CommandRouter& router) {
  auto bind = [this](void (HttpBridge::*method)(const CallerInfo&, const json&, CommandReplyPtr)) {
    return [this, method](const CallerInfo& caller, const json& args, CommandReplyPtr reply) {
      (this->*method)(caller, args, std::move(reply));
    };
  };
  router.add("http.fetch", bind(&HttpBridge::fetch));
  router.add("http.fetch_send", bind(&HttpBridge::send));
  router.add("http.fetch_read_body", bind(&HttpBridge::read_body));
  router.add("http.fetch_cancel", bind(&HttpBridge::cancel));
  router.add("http.fetch_cancel_body", bind(&HttpBridge::cancel_body));
}

// ---------------------------------------------------------------------------------------------
// Commands (main thread)

void HttpBridge::fetch(const CallerInfo& caller, const json& args, CommandReplyPtr reply) {
  if (!args.is_object()) return reply->reject("http.fetch expects an object");
  auto request = std::make_shared<Request>();
  request->owner = caller.window_label;

  const json& method = args.contains("method") ? args["method"] : json("GET");
  if (!method.is_string() || !is_token(method.get<std::string>())) return reply->reject("invalid method");
  request->method = method.get<std::string>();

  if (!args.contains("url") || !args["url"].is_string()) return reply->reject("url missing");
  auto url = scope_.check(args["url"].get<std::string>());
  if (!url) return reply->reject(url.error());
  request->url = std::move(url.value());

  if (auto it = args.find("headers"); it != args.end() && !it->is_null()) {
    if (!it->is_array()) return reply->reject("headers must be a list of [name, value] pairs");
    for (const auto& pair : *it) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
        return reply->reject("headers must be a list of [name, value] pairs");
      }
      const auto& name = pair[0].get_ref<const std::string&>();
      const auto& value = pair[1].get_ref<const std::string&>();
      if (!is_token(name) || !is_header_value(value))
        return reply->reject("invalid header " + pair[0].dump());
      request->headers.emplace_back(name, value);
    }
  }

  if (auto it = args.find("body"); it != args.end() && !it->is_null()) {
    if (!it->is_string() || !is_base64(it->get_ref<const std::string&>())) {
      return reply->reject("body must be base64 text or null");
    }
    request->body_base64 = it->get_ref<const std::string&>();
  }

  std::string error;
  auto max_redirections = optional_count(args, "maxRedirections", &error);
  auto connect_timeout = optional_count(args, "connectTimeout", &error);
  if (!error.empty()) return reply->reject(error);
  request->max_redirections = max_redirections.value_or(config_.default_max_redirections);
  request->connect_timeout_ms = connect_timeout;

  // The page never needs these; honouring them would let it route around the trust and scope rules.
  if (args.contains("proxy") && !args["proxy"].is_null())
    return reply->reject("proxy settings are not supported");
  if (args.contains("danger") && truthy(args["danger"])) {
    return reply->reject("certificate checks cannot be relaxed");
  }

  uint64_t id;
  {
    std::lock_guard lock(registry_mutex_);
    id = next_id_++;
    request->id = id;
    requests_[id] = request;
  }
  reply->resolve(json{{"rid", id}});
}

void HttpBridge::send(const CallerInfo& caller, const json& args, CommandReplyPtr reply) {
  auto id = handle_id_argument(args, "rid");
  if (!id) return reply->reject("http.fetch_send expects {rid}");
  std::shared_ptr<Request> request;
  {
    std::lock_guard lock(registry_mutex_);
    auto it = requests_.find(*id);
    if (it == requests_.end() || it->second->owner != caller.window_label) {
      return reply->reject("unknown request id " + std::to_string(*id));
    }
    if (it->second->sending) return reply->reject("request " + std::to_string(*id) + " was already sent");
    request = it->second;
    request->sending = true;
  }
  if (g_cancellable_is_cancelled(request->cancellable.get())) {
    std::lock_guard lock(registry_mutex_);
    requests_.erase(*id);
    return reply->reject(kCancelled);
  }
  request->reply = std::move(reply);
  network_->post([this, request = std::move(request)] { start_exchange(request); });
}

void HttpBridge::read_body(const CallerInfo& caller, const json& args, CommandReplyPtr reply) {
  auto id = handle_id_argument(args, "bodyId");
  if (!id) return reply->reject("http.fetch_read_body expects {bodyId}");
  std::shared_ptr<Body> body;
  {
    std::lock_guard lock(registry_mutex_);
    auto it = bodies_.find(*id);
    if (it == bodies_.end() || it->second->owner != caller.window_label) {
      return reply->reject("unknown body id " + std::to_string(*id));
    }
    if (it->second->reading) return reply->reject("a read is already pending on body " + std::to_string(*id));
    body = it->second;
    if (body->at_end) {
      bodies_.erase(it);
      body->reading = true;  // keeps a late cancel from racing the release below
    } else {
      body->reading = true;
    }
  }
  // Streams belong to the network thread and must be released there: libsoup completes the
  // message when its stream goes, and insists on doing that in the session's context.
  if (body->at_end) {
    network_->post([body = std::move(body)] {});
    return reply->resolve(json(base64_of({1}, 1)));
  }
  body->reply = std::move(reply);
  network_->post([this, body = std::move(body)] { start_read(body); });
}

void HttpBridge::cancel(const CallerInfo& caller, const json& args, CommandReplyPtr reply) {
  auto id = handle_id_argument(args, "rid");
  if (!id) return reply->reject("http.fetch_cancel expects {rid}");
  {
    std::lock_guard lock(registry_mutex_);
    auto it = requests_.find(*id);
    if (it != requests_.end() && it->second->owner == caller.window_label) {
      g_cancellable_cancel(it->second->cancellable.get());
      // An unsent request is simply dropped; a sent one is answered "Request cancelled" by its send.
      if (!it->second->sending) requests_.erase(it);
    }
  }
  reply->resolve(nullptr);
}

void HttpBridge::cancel_body(const CallerInfo& caller, const json& args, CommandReplyPtr reply) {
  auto id = handle_id_argument(args, "bodyId");
  if (!id) return reply->reject("http.fetch_cancel_body expects {bodyId}");
  std::shared_ptr<Body> body;
  {
    std::lock_guard lock(registry_mutex_);
    auto it = bodies_.find(*id);
    if (it != bodies_.end() && it->second->owner == caller.window_label) {
      body = it->second;
      bodies_.erase(it);
    }
  }
  if (body) {
    g_cancellable_cancel(body->cancellable.get());
    network_->post([body = std::move(body)] {});  // last reference dropped on the network thread
  }
  reply->resolve(nullptr);
}

void HttpBridge::release_window(const std::string& window_label) {
  std::vector<std::shared_ptr<Body>> released;
  {
    std::lock_guard lock(registry_mutex_);
    for (auto it = requests_.begin(); it != requests_.end();) {
      if (it->second->owner != window_label) {
        ++it;
        continue;
      }
      g_cancellable_cancel(it->second->cancellable.get());
      it = it->second->sending ? std::next(it) : requests_.erase(it);
    }
    for (auto it = bodies_.begin(); it != bodies_.end();) {
      if (it->second->owner != window_label) {
        ++it;
        continue;
      }
      g_cancellable_cancel(it->second->cancellable.get());
      released.push_back(it->second);
      it = bodies_.erase(it);
    }
  }
  if (!released.empty()) network_->post([released = std::move(released)] {});
}

std::optional<std::string> HttpBridge::request_owner(uint64_t request_id) const {
  std::lock_guard lock(registry_mutex_);
  auto it = requests_.find(request_id);
  return it == requests_.end() ? std::nullopt : std::optional(it->second->owner);
}

std::optional<std::string> HttpBridge::body_owner(uint64_t body_id) const {
  std::lock_guard lock(registry_mutex_);
  auto it = bodies_.find(body_id);
  return it == bodies_.end() ? std::nullopt : std::optional(it->second->owner);
}

// ---------------------------------------------------------------------------------------------
// Network thread

void HttpBridge::decode_body_then_start(std::shared_ptr<Request> request) {
  network_->in_flight()++;
  Request* pending = request.get();
  auto call = std::make_unique<AsyncCall<Request>>(AsyncCall<Request>{this, std::move(request)});
  // Created on the network thread, so the completion comes back to it.
  g_autoptr(GTask) task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult*, gpointer data) {
        std::unique_ptr<AsyncCall<Request>> call(static_cast<AsyncCall<Request>*>(data));
        call->bridge->start_exchange(std::move(call->item));
        call->bridge->network_->in_flight()--;
      },
      call.release());
  g_task_set_task_data(task, pending, nullptr);  // kept alive by the completion's reference
  g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer data, GCancellable*) {
    auto* request = static_cast<Request*>(data);
    request->body = decode_body(request->body_base64);
    std::string().swap(request->body_base64);
    g_task_return_boolean(running, TRUE);
  });
}

void HttpBridge::start_exchange(std::shared_ptr<Request> request) {
  if (!request->body_base64.empty()) return decode_body_then_start(std::move(request));
  SoupMessage* message = soup_message_new(request->method.c_str(), request->url.c_str());
  if (!message) {
    {
      std::lock_guard lock(registry_mutex_);
      requests_.erase(request->id);
    }
    return reject_later(reply_context_, std::move(request->reply), "invalid request url");
  }
  request->message = adopt(message);
  // Redirects are followed in on_sent, where each target is checked against the scope first.
  soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
  SoupMessageHeaders* headers = soup_message_get_request_headers(message);
  for (const auto& [name, value] : request->headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  if (request->body) soup_message_set_request_body_from_bytes(message, nullptr, request->body.get());

  if (request->connect_timeout_ms) {
    // The connection is up once the request headers are written; until then the timer may fire.
    request->connect_timer = g_timeout_source_new(*request->connect_timeout_ms);
    g_source_set_callback(
        request->connect_timer,
        [](gpointer data) -> gboolean {
          auto* pending = static_cast<Request*>(data);
          pending->timed_out = true;
          g_cancellable_cancel(pending->cancellable.get());
          return G_SOURCE_REMOVE;
        },
        request.get(), nullptr);
    g_source_attach(request->connect_timer, network_->context());
    g_signal_connect_swapped(message, "wrote-headers",
                             G_CALLBACK(+[](Request* pending) { pending->stop_connect_timer(); }),
                             request.get());
  }

  network_->in_flight()++;
  auto call = std::make_unique<AsyncCall<Request>>(AsyncCall<Request>{this, request});
  soup_session_send_async(
      network_->session(), message, G_PRIORITY_DEFAULT, request->cancellable.get(),
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<AsyncCall<Request>> call(static_cast<AsyncCall<Request>*>(data));
        call->bridge->on_sent(std::move(call->item), result);
        call->bridge->network_->in_flight()--;
      },
      call.release());
}

void HttpBridge::on_sent(std::shared_ptr<Request> request, GAsyncResult* result) {
  request->stop_connect_timer();
  g_autoptr(GError) error = nullptr;
  GObjectPtr<GInputStream> stream = adopt(soup_session_send_finish(network_->session(), result, &error));
  SoupMessage* message = request->message.get();

  auto fail = [&](std::string text) {
    {
      std::lock_guard lock(registry_mutex_);
      requests_.erase(request->id);
    }
    reject_later(reply_context_, std::move(request->reply), std::move(text));
  };

  if (!stream) {
    if (request->timed_out)
      return fail("connect timeout after " + std::to_string(*request->connect_timeout_ms) + " ms");
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return fail(kCancelled);
    return fail(error->message);
  }

  guint status = soup_message_get_status(message);
  const char* location = soup_message_headers_get_one(soup_message_get_response_headers(message), "Location");
  if (is_redirect(status) && location && request->max_redirections > 0) {
    if (request->redirects_followed >= request->max_redirections) return fail("too many redirects");
    GUri* base = soup_message_get_uri(message);
    g_autoptr(GUri) target =
        g_uri_parse_relative(base, location, static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), &error);
    if (!target) return fail("invalid redirect location");
    g_autofree char* target_text = g_uri_to_string(target);
    auto allowed = scope_.check(target_text);
    if (!allowed) return fail(allowed.error());

    // Method and body follow the fetch rules: 303 becomes GET, and so does a POST on 301/302.
    bool to_get = (status == 303 && request->method != "HEAD") ||
                  ((status == 301 || status == 302) && request->method == "POST");
    if (to_get) {
      request->method = "GET";
      request->body.reset();
      std::erase_if(request->headers, [](const auto& header) {
        return g_ascii_strncasecmp(header.first.c_str(), "content-", 8) == 0;
      });
    }
    if (!same_origin(base, target)) {
      std::erase_if(request->headers, [](const auto& header) {
        return g_ascii_strcasecmp(header.first.c_str(), "authorization") == 0;
      });
    }
    request->url = std::move(allowed.value());
    request->redirects_followed++;
    stream.reset();
    request->message.reset();
    return start_exchange(std::move(request));
  }

  json headers = json::array();
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, soup_message_get_response_headers(message));
  const char *name = nullptr, *value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value)) {
    if (g_ascii_strcasecmp(name, "Set-Cookie") == 0 || g_ascii_strcasecmp(name, "Set-Cookie2") == 0) continue;
    headers.push_back(json::array({name, value}));
  }
  g_autofree char* final_url = g_uri_to_string(soup_message_get_uri(message));

  auto body = std::make_shared<Body>();
  body->owner = request->owner;
  body->stream = std::move(stream);
  {
    std::lock_guard lock(registry_mutex_);
    requests_.erase(request->id);
    body->id = next_id_++;
    // A window released meanwhile gets no body; the page is gone.
    if (!g_cancellable_is_cancelled(request->cancellable.get())) bodies_[body->id] = body;
  }
  if (g_cancellable_is_cancelled(request->cancellable.get())) {
    return reject_later(reply_context_, std::move(request->reply), kCancelled);
  }
  const char* reason = soup_message_get_reason_phrase(message);
  resolve_later(reply_context_, std::move(request->reply),
                json{{"status", status},
                     {"statusText", reason ? reason : ""},
                     {"url", final_url},
                     {"headers", std::move(headers)},
                     {"rid", request->id},
                     {"bodyId", body->id}});
}

void HttpBridge::start_read(std::shared_ptr<Body> body) {
  body->buffer.resize(std::max(config_.chunk_size, config_.max_reply_bytes) + 1);
  network_->in_flight()++;
  auto call = std::make_unique<AsyncCall<Body>>(AsyncCall<Body>{this, body});
  g_input_stream_read_async(
      body->stream.get(), body->buffer.data(), config_.chunk_size, G_PRIORITY_DEFAULT,
      body->cancellable.get(),
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<AsyncCall<Body>> call(static_cast<AsyncCall<Body>*>(data));
        call->bridge->on_read(std::move(call->item), result);
        call->bridge->network_->in_flight()--;
      },
      call.release());
}

void HttpBridge::on_read(std::shared_ptr<Body> body, GAsyncResult* result) {
  g_autoptr(GError) error = nullptr;
  gssize read = g_input_stream_read_finish(body->stream.get(), result, &error);
  if (read < 0) {
    forget_body(body->id);
    bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    return reject_later(reply_context_, std::move(body->reply), cancelled ? kCancelled : error->message);
  }
  if (read == 0) {
    forget_body(body->id);
    return resolve_later(reply_context_, std::move(body->reply), json(base64_of({1}, 1)));
  }

  // Top the answer up with whatever has already arrived, without waiting for more.
  size_t filled = static_cast<size_t>(read);
  size_t limit = body->buffer.size() - 1;
  bool ended = false;
  if (G_IS_POLLABLE_INPUT_STREAM(body->stream.get()) &&
      g_pollable_input_stream_can_poll(G_POLLABLE_INPUT_STREAM(body->stream.get()))) {
    while (filled < limit) {
      g_autoptr(GError) more_error = nullptr;
      gssize more = g_pollable_input_stream_read_nonblocking(
          G_POLLABLE_INPUT_STREAM(body->stream.get()), body->buffer.data() + filled,
          std::min(limit - filled, config_.chunk_size), body->cancellable.get(), &more_error);
      if (more > 0) {
        filled += static_cast<size_t>(more);
      } else {
        ended = more == 0;
        break;  // would block, or an error the next read will report
      }
    }
  }
  body->buffer[filled] = 0;  // flag byte: more may follow
  std::string chunk = base64_of(body->buffer, filled + 1);
  {
    std::lock_guard lock(registry_mutex_);
    body->reading = false;
    if (ended) body->at_end = true;
  }
  resolve_later(reply_context_, std::move(body->reply), json(std::move(chunk)));
}

void HttpBridge::forget_body(uint64_t id) {
  std::lock_guard lock(registry_mutex_);
  bodies_.erase(id);
}

}  // namespace mavoli
