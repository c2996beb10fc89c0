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

#include <fcntl.h>
#include <gio/gunixinputstream.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sodium.h>

#include "body_pipe.h"
#include "file_range.h"
#include "main_context_post.h"
#include "upload_progress.h"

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
constexpr size_t kMaxTicketsPerCall = 64;
constexpr size_t kMaxAppendText = 4 * 1024 * 1024;  // base64 characters in one http.fetch_append_body
constexpr size_t kMaxUnusedTicketsPerWindow = 256;

// Response headers the page must not see on the scheme path: the cookie store keeps Set-Cookie,
// and the framing headers describe the wire, not the (already decoded) bytes WebKit is handed.
bool is_wire_only_response_header(const char* name) {
  for (const char* hidden : {"Set-Cookie", "Set-Cookie2", "Content-Encoding", "Content-Length",
                             "Transfer-Encoding", "Connection", "Keep-Alive"}) {
    if (g_ascii_strcasecmp(name, hidden) == 0) return true;
  }
  return false;
}

bool is_token(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!(g_ascii_isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos))
      return false;
  }
  return true;
}

// Request headers a page's fetch may never set (the fetch standard's forbidden request headers):
// they describe the connection, the framing or the caller's identity, which libsoup and the cookie
// store own. Letting the page set them would let it smuggle a second request (Content-Length,
// Transfer-Encoding), replace the session (Cookie) or talk to another virtual host (Host).
bool is_forbidden_request_header(std::string_view name) {
  static constexpr std::string_view kForbidden[] = {
      "accept-charset", "accept-encoding", "access-control-request-headers", "access-control-request-method",
      "connection",     "content-length",  "cookie",                         "cookie2",
      "date",           "dnt",             "expect",                         "host",
      "keep-alive",     "origin",          "referer",                        "set-cookie",
      "te",             "trailer",         "transfer-encoding",              "upgrade",
      "via"};
  auto equals = [name](std::string_view other) {
    return name.size() == other.size() && g_ascii_strncasecmp(name.data(), other.data(), name.size()) == 0;
  };
  auto starts = [name](std::string_view prefix) {
    return name.size() >= prefix.size() && g_ascii_strncasecmp(name.data(), prefix.data(), prefix.size()) == 0;
  };
  return std::any_of(std::begin(kForbidden), std::end(kForbidden), equals) || starts("proxy-") ||
         starts("sec-");
}

// 32 random bytes as hex: a ticket nobody can guess.
std::string random_ticket() {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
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

// One part of a multipart/form-data body: text, or a file the user chose.
struct MultipartPart {
  std::string name;
  std::string value;
  std::optional<ChosenFile> file;
  std::string filename;
  std::string type;
};

namespace {

// Quotes in a form field name or file name, as browsers write them.
std::string form_quoted(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '"')
      out += "%22";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else
      out += c;
  }
  return out;
}

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A multipart body assembled on the fly: the headers of each part are small strings, the files
// are read from disk while libsoup sends, through a pipe fed by a thread of its own. The total
// length is known up front, so the request carries a Content-Length.
struct MultipartBody {
  GObjectPtr<GInputStream> stream;
  int64_t length = 0;
  std::string content_type;
};

Expected<MultipartBody> open_multipart(const std::vector<MultipartPart>& parts) {
  std::string boundary = "----MavoliFormBoundary" + random_ticket().substr(0, 24);
  struct Piece {
    std::string text;  // written first
    UniqueFd file;     // then this file's bytes, `size` of them
    uint64_t size = 0;
  };
  std::vector<Piece> pieces;
  int64_t total = 0;
  for (const auto& part : parts) {
    Piece piece;
    piece.text = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + form_quoted(part.name) + "\"";
    if (part.file) {
      piece.file = UniqueFd(open(part.file->path.c_str(), O_RDONLY | O_CLOEXEC));
      struct stat info {};
      if (!piece.file.valid() || fstat(piece.file.get(), &info) != 0) {
        return Failure{"cannot read " + part.file->name + ": " + g_strerror(errno)};
      }
      piece.size = static_cast<uint64_t>(info.st_size);
      piece.text += "; filename=\"" + form_quoted(part.filename.empty() ? part.file->name : part.filename) + "\"";
      piece.text += "\r\nContent-Type: " + (part.type.empty() ? part.file->type : part.type);
    }
    piece.text += "\r\n\r\n";
    if (!part.file) piece.text += part.value;
    total += static_cast<int64_t>(piece.text.size() + piece.size + 2);
    pieces.push_back(std::move(piece));
  }
  std::string closing = "--" + boundary + "--\r\n";
  total += static_cast<int64_t>(closing.size());

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return Failure{std::string("cannot make a body pipe: ") + g_strerror(errno)};
  fcntl(fds[1], F_SETPIPE_SZ, 1024 * 1024);
  MultipartBody body;
  body.stream = adopt(g_unix_input_stream_new(fds[0], TRUE));
  body.length = total;
  body.content_type = "multipart/form-data; boundary=" + boundary;
  // The writer stops at the first failed write: libsoup closed the pipe (request over or cancelled).
  std::thread([out = UniqueFd(fds[1]), pieces = std::move(pieces), closing = std::move(closing)]() mutable {
    std::vector<char> buffer(1024 * 1024);
    for (auto& piece : pieces) {
      if (!write_all(out.get(), piece.text.data(), piece.text.size())) return;
      for (uint64_t left = piece.size; left > 0;) {
        ssize_t n = read(piece.file.get(), buffer.data(), std::min<uint64_t>(left, buffer.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the file shrank: the short body makes the request fail
        if (!write_all(out.get(), buffer.data(), static_cast<size_t>(n))) return;
        left -= static_cast<uint64_t>(n);
      }
      if (!write_all(out.get(), "\r\n", 2)) return;
    }
    write_all(out.get(), closing.data(), closing.size());
  }).detach();
  return body;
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
  // A body sent in pieces (http.fetch_append_body); becomes `body` when the request is sent.
  std::string appended;
  unsigned max_redirections = 20;
  std::optional<unsigned> connect_timeout_ms;
  GObjectPtr<GCancellable> cancellable = adopt(g_cancellable_new());
  bool sending = false;  // guarded by the registry mutex
  // Bodies streamed from files the user chose; rebuilt for every attempt (a redirect resends).
  std::optional<ChosenFile> body_file;
  FileRange body_range;  // of body_file: the whole file unless the page names a range
  std::vector<MultipartPart> multipart;
  bool has_multipart = false;
  // Set for the scheme path: the ticket it came with and where its head goes.
  std::string stream_ticket;
  StreamedAnswer stream_answer;
  // The page asked to be told how far the body has gone out (scheme path only).
  bool report_progress = false;
  int64_t body_total = -1;  // bytes of the body being sent, when known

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
    stop();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  // Ends the loop and waits until the callbacks of operations still in flight have run. Those
  // callbacks reach the session through the bridge, so the bridge must still hold this thread
  // (not an emptied pointer) while they run: stop first, destroy afterwards.
  void stop() {
    if (!thread_.joinable()) return;
    post([this] { g_main_loop_quit(loop_); });
    thread_.join();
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
  if (sodium_init() < 0) return Failure{"libsodium could not be initialised"};
  // Response bodies reach the page through pipes; a page that stops reading closes its end, which
  // must come back as an error from write(), not as a signal that ends the program.
  signal(SIGPIPE, SIG_IGN);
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
    for (auto& [ticket, request] : streams_) g_cancellable_cancel(request->cancellable.get());
    requests_.clear();
    bodies_.clear();
    streams_.clear();
    tickets_.clear();
  });
  network_->stop();
  network_.reset();
  g_main_context_unref(reply_context_);
}

void HttpBridge::register_commands(CommandRouter& router) {
  // The router may outlive the bridge (the exit clean-up stops the bridge while windows can still
  // send): a call that arrives afterwards is refused, never run on a bridge that is gone.
  std::weak_ptr<HttpBridge> weak = weak_from_this();
  auto bind = [weak](void (HttpBridge::*method)(const CallerInfo&, const json&, CommandReplyPtr)) {
    return [weak, method](const CallerInfo& caller, const json& args, CommandReplyPtr reply) {
      auto bridge = weak.lock();
      if (!bridge) return reply->reject("the HTTP bridge has stopped");
      (bridge.get()->*method)(caller, args, std::move(reply));
    };
  };
  router.add("http.fetch", bind(&HttpBridge::fetch));
  router.add("http.fetch_send", bind(&HttpBridge::send));
  router.add("http.fetch_read_body", bind(&HttpBridge::read_body));
  router.add("http.fetch_cancel", bind(&HttpBridge::cancel));
  router.add("http.fetch_cancel_body", bind(&HttpBridge::cancel_body));
  router.add("http.fetch_append_body", bind(&HttpBridge::append_body));
  router.add("http.stream_tickets", bind(&HttpBridge::stream_tickets));
  router.add("http.stream_cancel", bind(&HttpBridge::stream_cancel));
}

// ---------------------------------------------------------------------------------------------
// Commands (main thread)

Expected<std::shared_ptr<HttpBridge::Request>> HttpBridge::request_from_args(const std::string& owner,
                                                                             const json& args) {
  if (!args.is_object()) return Failure{"http.fetch expects an object"};
  auto request = std::make_shared<Request>();
  request->owner = owner;

  const json& method = args.contains("method") ? args["method"] : json("GET");
  if (!method.is_string() || !is_token(method.get<std::string>())) return Failure{"invalid method"};
  request->method = method.get<std::string>();

  if (!args.contains("url") || !args["url"].is_string()) return Failure{"url missing"};
  auto url = scope_.check(args["url"].get<std::string>());
  if (!url) return Failure{url.error()};
  request->url = std::move(url.value());

  if (auto it = args.find("headers"); it != args.end() && !it->is_null()) {
    if (!it->is_array()) return Failure{"headers must be a list of [name, value] pairs"};
    for (const auto& pair : *it) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
        return Failure{"headers must be a list of [name, value] pairs"};
      }
      const auto& name = pair[0].get_ref<const std::string&>();
      const auto& value = pair[1].get_ref<const std::string&>();
      if (!is_token(name) || !is_header_value(value)) return Failure{"invalid header " + pair[0].dump()};
      if (is_forbidden_request_header(name)) return Failure{"forbidden header " + pair[0].dump()};
      request->headers.emplace_back(name, value);
    }
  }

  auto chosen = [&](const json& handle) -> std::optional<ChosenFile> {
    if (!handle.is_string() || !file_lookup_) return std::nullopt;
    return file_lookup_(owner, handle.get_ref<const std::string&>());
  };
  if (auto it = args.find("bodyFile"); it != args.end() && !it->is_null()) {
    request->body_file = chosen(*it);
    if (!request->body_file) return Failure{"unknown file handle"};
  }
  // A byte range of the chosen file (one part of a multipart upload), checked against its size.
  auto byte_count = [&](const char* key) -> Expected<std::optional<uint64_t>> {
    auto it = args.find(key);
    if (it == args.end() || it->is_null()) return std::optional<uint64_t>();
    if (!request->body_file) return Failure{std::string(key) + " needs bodyFile"};
    // Integers only, as JSON numbers up to 2^53 hold them exactly.
    if (!it->is_number_integer() || (it->is_number_integer() && it->get<int64_t>() < 0) ||
        (it->is_number_unsigned() && it->get<uint64_t>() > (uint64_t{1} << 53))) {
      return Failure{std::string(key) + " must be a whole number of bytes"};
    }
    return std::optional<uint64_t>(it->get<uint64_t>());
  };
  auto offset = byte_count("bodyOffset");
  if (!offset) return Failure{offset.error()};
  auto length = byte_count("bodyLength");
  if (!length) return Failure{length.error()};
  if (request->body_file) {
    auto range = resolve_file_range(FileRange{offset->value_or(0), *length}, request->body_file->size);
    if (!range) return Failure{range.error()};
    request->body_range = *range;
  }
  if (auto it = args.find("reportProgress"); it != args.end() && !it->is_null()) {
    if (!it->is_boolean()) return Failure{"reportProgress must be true or false"};
    request->report_progress = it->get<bool>();
  }
  if (auto it = args.find("multipart"); it != args.end() && !it->is_null()) {
    if (!it->is_array() || request->body_file) return Failure{"multipart must be a list of parts, without bodyFile"};
    for (const auto& item : *it) {
      MultipartPart part;
      auto text = [&item](const char* key) -> std::optional<std::string> {
        if (!item.contains(key)) return std::string();
        if (!item[key].is_string()) return std::nullopt;
        return item[key].get<std::string>();
      };
      auto name = item.is_object() ? text("name") : std::nullopt;
      auto value = item.is_object() ? text("value") : std::nullopt;
      auto filename = item.is_object() ? text("filename") : std::nullopt;
      auto type = item.is_object() ? text("type") : std::nullopt;
      if (!name || name->empty() || !value || !filename || !type || !is_header_value(*type)) {
        return Failure{"multipart parts are {name, value} or {name, file, filename?, type?}"};
      }
      if (item.contains("file")) {
        part.file = chosen(item["file"]);
        if (!part.file) return Failure{"unknown file handle"};
      }
      part.name = std::move(*name);
      part.value = std::move(*value);
      part.filename = std::move(*filename);
      part.type = std::move(*type);
      request->multipart.push_back(std::move(part));
    }
    request->has_multipart = true;
  }

  std::string error;
  auto max_redirections = optional_count(args, "maxRedirections", &error);
  auto connect_timeout = optional_count(args, "connectTimeout", &error);
  if (!error.empty()) return Failure{error};
  request->max_redirections = max_redirections.value_or(config_.default_max_redirections);
  request->connect_timeout_ms = connect_timeout;

  // The page never needs these; honouring them would let it route around the trust and scope rules.
  if (args.contains("proxy") && !args["proxy"].is_null()) return Failure{"proxy settings are not supported"};
  if (args.contains("danger") && truthy(args["danger"])) return Failure{"certificate checks cannot be relaxed"};
  return request;
}

void HttpBridge::fetch(const CallerInfo& caller, const json& args, CommandReplyPtr reply) {
  auto parsed = request_from_args(caller.window_label, args);
  if (!parsed) return reply->reject(parsed.error());
  std::shared_ptr<Request> request = std::move(parsed.value());

  if (auto it = args.find("body"); it != args.end() && !it->is_null()) {
    if (!it->is_string() || !is_base64(it->get_ref<const std::string&>())) {
      return reply->reject("body must be base64 text or null");
    }
    if (request->body_file || request->has_multipart) return reply->reject("a request has one body");
    request->body_base64 = it->get_ref<const std::string&>();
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

void HttpBridge::append_body(const CallerInfo& caller, const json& args, CommandReplyPtr reply) {
  auto id = handle_id_argument(args, "rid");
  const json* data = args.is_object() && args.contains("data") ? &args["data"] : nullptr;
  if (!id || !data || !data->is_string() || !is_base64(data->get_ref<const std::string&>()) ||
      data->get_ref<const std::string&>().size() > kMaxAppendText) {
    return reply->reject("http.fetch_append_body expects {rid, data: base64 of up to " +
                         std::to_string(kMaxAppendText / 4 * 3) + " bytes}");
  }
  std::lock_guard lock(registry_mutex_);
  auto it = requests_.find(*id);
  if (it == requests_.end() || it->second->owner != caller.window_label) {
    return reply->reject("unknown request id " + std::to_string(*id));
  }
  Request& request = *it->second;
  if (request.sending) return reply->reject("request " + std::to_string(*id) + " was already sent");
  if (!request.body_base64.empty() || request.body_file || request.has_multipart) {
    return reply->reject("a request has one body");
  }
  // Each piece is small, so decoding it here keeps the main loop free for other commands.
  gsize length = 0;
  g_autofree guchar* bytes = g_base64_decode(data->get_ref<const std::string&>().c_str(), &length);
  request.appended.append(reinterpret_cast<const char*>(bytes), length);
  reply->resolve(json{{"bytes", request.appended.size()}});
}

void HttpBridge::stream_tickets(const CallerInfo& caller, const json& args, CommandReplyPtr reply) {
  const json* count = args.is_object() && args.contains("count") ? &args["count"] : nullptr;
  if (!count || !count->is_number_integer() || count->get<int64_t>() < 1 ||
      count->get<int64_t>() > static_cast<int64_t>(kMaxTicketsPerCall)) {
    return reply->reject("http.stream_tickets expects {count} from 1 to " + std::to_string(kMaxTicketsPerCall));
  }
  json minted = json::array();
  {
    std::lock_guard lock(registry_mutex_);
    size_t held = static_cast<size_t>(std::count_if(tickets_.begin(), tickets_.end(), [&](const auto& entry) {
      return entry.second == caller.window_label;
    }));
    if (held + count->get<size_t>() > kMaxUnusedTicketsPerWindow) {
      return reply->reject("too many unused tickets");
    }
    for (int64_t i = 0; i < count->get<int64_t>(); ++i) {
      std::string ticket = random_ticket();
      tickets_[ticket] = caller.window_label;
      minted.push_back(std::move(ticket));
    }
  }
  reply->resolve(minted);
}

void HttpBridge::stream_cancel(const CallerInfo& caller, const json& args, CommandReplyPtr reply) {
  const json* ticket = args.is_object() && args.contains("ticket") ? &args["ticket"] : nullptr;
  if (!ticket || !ticket->is_string()) return reply->reject("http.stream_cancel expects {ticket}");
  {
    std::lock_guard lock(registry_mutex_);
    auto it = streams_.find(ticket->get<std::string>());
    if (it != streams_.end() && it->second->owner == caller.window_label) {
      g_cancellable_cancel(it->second->cancellable.get());
    }
  }
  reply->resolve(nullptr);
}

void HttpBridge::start_stream(const std::string& window_label, const std::string& ticket, const json& args,
                              GBytes* body, StreamedAnswer answer) {
  {
    std::lock_guard lock(registry_mutex_);
    auto it = tickets_.find(ticket);
    // A ticket of another window is left alone: its owner may still use it.
    if (it == tickets_.end() || it->second != window_label) {
      return answer(Failure{"unknown or used ticket"});
    }
    tickets_.erase(it);
  }
  open_stream(window_label, args, body, std::move(answer), ticket);
}

void HttpBridge::open_stream(const std::string& window_label, const json& args, GBytes* body,
                             StreamedAnswer answer, const std::string& ticket) {
  auto parsed = request_from_args(window_label, args);
  if (!parsed) return answer(Failure{parsed.error()});
  std::shared_ptr<Request> request = std::move(parsed.value());
  // Every streamed request needs a key for http.stream_cancel and the clean-up; the host's own
  // requests get one nobody else knows.
  request->stream_ticket = ticket.empty() ? random_ticket() : ticket;
  if (body && g_bytes_get_size(body) > 0) {
    if (request->body_file || request->has_multipart) return answer(Failure{"a request has one body"});
    request->body.reset(g_bytes_ref(body));
  }
  request->stream_answer = std::move(answer);
  {
    std::lock_guard lock(registry_mutex_);
    request->id = next_id_++;
    request->sending = true;
    requests_[request->id] = request;
    streams_[request->stream_ticket] = request;
  }
  network_->post([this, request = std::move(request)] { start_exchange(request); });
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
  if (!request->appended.empty()) {
    auto* owned = new std::string(std::move(request->appended));
    request->body.reset(g_bytes_new_with_free_func(owned->data(), owned->size(),
                                                   [](gpointer data) { delete static_cast<std::string*>(data); },
                                                   owned));
  }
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
    std::erase_if(tickets_, [&](const auto& entry) { return entry.second == window_label; });
    for (auto& [ticket, request] : streams_) {
      if (request->owner == window_label) g_cancellable_cancel(request->cancellable.get());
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

// The file (or the assembled multipart body) as the message's body, read as libsoup sends.
Status HttpBridge::attach_streamed_body(Request& request, SoupMessage* message) {
  SoupMessageHeaders* headers = soup_message_get_request_headers(message);
  bool typed = soup_message_headers_get_one(headers, "Content-Type") != nullptr;
  if (request.body_file) {
    // The range was checked against the size the file had when it was chosen; checked again here
    // against the size it has now.
    auto body = open_file_range(request.body_file->path, request.body_range);
    if (!body) return Failure{"cannot read " + request.body_file->name + ": " + body.error()};
    soup_message_set_request_body(message, typed ? nullptr : request.body_file->type.c_str(), body->stream.get(),
                                  static_cast<gssize>(body->length));
    request.body_total = static_cast<int64_t>(body->length);
    return {};
  }
  auto body = open_multipart(request.multipart);
  if (!body) return Failure{body.error()};
  soup_message_headers_remove(headers, "Content-Type");
  soup_message_set_request_body(message, body->content_type.c_str(), body->stream.get(), body->length);
  request.body_total = body->length;
  return {};
}

void HttpBridge::start_exchange(std::shared_ptr<Request> request) {
  if (!request->body_base64.empty()) return decode_body_then_start(std::move(request));
  SoupMessage* message = soup_message_new(request->method.c_str(), request->url.c_str());
  if (!message) {
    {
      std::lock_guard lock(registry_mutex_);
      requests_.erase(request->id);
      if (!request->stream_ticket.empty()) streams_.erase(request->stream_ticket);
    }
    if (request->stream_answer) {
      return post_to_context(reply_context_, [answer = std::move(request->stream_answer)] {
        answer(Failure{"invalid request url"});
      });
    }
    return reject_later(reply_context_, std::move(request->reply), "invalid request url");
  }
  request->message = adopt(message);
  // Redirects are followed in on_sent, where each target is checked against the scope first.
  soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
  SoupMessageHeaders* headers = soup_message_get_request_headers(message);
  for (const auto& [name, value] : request->headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  if (request->body) {
    soup_message_set_request_body_from_bytes(message, nullptr, request->body.get());
    request->body_total = static_cast<int64_t>(g_bytes_get_size(request->body.get()));
  }
  if (request->body_file || request->has_multipart) {
    auto attached = attach_streamed_body(*request, message);
    if (!attached) {
      request->message.reset();
      {
        std::lock_guard lock(registry_mutex_);
        requests_.erase(request->id);
        if (!request->stream_ticket.empty()) streams_.erase(request->stream_ticket);
      }
      if (request->stream_answer) {
        return post_to_context(reply_context_, [answer = std::move(request->stream_answer), error = attached.error()] {
          answer(Failure{error});
        });
      }
      return reject_later(reply_context_, std::move(request->reply), attached.error());
    }
  }

  if (request->report_progress && progress_sink_ && request->body_total > 0) follow_upload(*request, message);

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

namespace {

struct UploadFollow {
  GMainContext* reply_context;
  HttpBridge::ProgressSink sink;
  std::string owner;
  std::string ticket;
  UploadProgressThrottle throttle;
};

void on_wrote_body_data(SoupMessage*, guint written, gpointer data) {
  auto* follow = static_cast<UploadFollow*>(data);
  auto report = follow->throttle.wrote(written, UploadProgressThrottle::Clock::now());
  if (!report) return;
  json payload{{"ticket", follow->ticket}, {"sent", report->sent}, {"total", report->total}};
  post_to_context(follow->reply_context, [sink = follow->sink, owner = follow->owner, payload = std::move(payload)] {
    sink(owner, payload);
  });
}

}  // namespace

// Counts the body's bytes as libsoup writes them and tells the page, throttled, under the ticket
// its fetch used. Each attempt (a redirect resends the body) has its own count, tied to its message.
void HttpBridge::follow_upload(const Request& request, SoupMessage* message) {
  g_signal_connect_data(
      message, "wrote-body-data", G_CALLBACK(on_wrote_body_data),
      new UploadFollow{reply_context_, progress_sink_, request.owner, request.stream_ticket,
                       UploadProgressThrottle(request.body_total)},
      [](gpointer data, GClosure*) { delete static_cast<UploadFollow*>(data); }, GConnectFlags{});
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
      if (!request->stream_ticket.empty()) streams_.erase(request->stream_ticket);
    }
    if (request->stream_answer) {
      return post_to_context(reply_context_, [answer = std::move(request->stream_answer), text = std::move(text)] {
        answer(Failure{text});
      });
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

  if (request->stream_answer) return answer_streamed(std::move(request), std::move(stream));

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

// The head goes to the page at once; the body follows through a pipe as libsoup delivers it, with
// the pipe's size as the only buffer, so a page that reads slowly slows the download instead of
// growing the host.
void HttpBridge::answer_streamed(std::shared_ptr<Request> request, GObjectPtr<GInputStream> stream) {
  SoupMessage* message = request->message.get();
  {
    std::lock_guard lock(registry_mutex_);
    requests_.erase(request->id);
    streams_.erase(request->stream_ticket);
  }
  auto answer = std::move(request->stream_answer);
  auto pipe = BodyPipe::create();
  if (!pipe) {
    return post_to_context(reply_context_, [answer = std::move(answer), error = pipe.error()] { answer(Failure{error}); });
  }

  StreamedHead head;
  head.status = soup_message_get_status(message);
  const char* reason = soup_message_get_reason_phrase(message);
  head.reason = reason ? reason : "";
  SoupMessageHeaders* response_headers = soup_message_get_response_headers(message);
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, response_headers);
  const char *name = nullptr, *value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value)) {
    if (!is_wire_only_response_header(name)) head.headers.emplace_back(name, value);
  }
  bool decoded = soup_message_headers_get_one(response_headers, "Content-Encoding") != nullptr;
  if (!decoded && soup_message_headers_get_encoding(response_headers) == SOUP_ENCODING_CONTENT_LENGTH) {
    head.length = soup_message_headers_get_content_length(response_headers);
    head.headers.emplace_back("Content-Length", std::to_string(head.length));
  }
  g_autofree char* final_url = g_uri_to_string(soup_message_get_uri(message));
  head.url = final_url;
  head.body = pipe->take_reader();

  struct Splice {
    HttpBridge* bridge;
    std::shared_ptr<Request> request;
    BodyPipe pipe;
  };
  auto splice = std::make_unique<Splice>(Splice{this, request, std::move(pipe.value())});
  GOutputStream* writer = splice->pipe.writer();
  network_->in_flight()++;
  g_output_stream_splice_async(
      writer, stream.get(), G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE, G_PRIORITY_DEFAULT, request->cancellable.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Splice> done(static_cast<Splice*>(data));
        g_autoptr(GError) error = nullptr;
        gssize moved = g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, &error);
        // A reader that went away (the page dropped the body) shows up as a broken pipe: nobody is
        // left to tell, so only the network side is stopped.
        done->pipe.finish(moved < 0 ? std::string(error->message) : std::string());
        done->bridge->network_->in_flight()--;
      },
      splice.release());
  auto shared_head = std::make_shared<StreamedHead>(std::move(head));  // tasks must be copyable
  post_to_context(reply_context_, [answer = std::move(answer), shared_head] { answer(std::move(*shared_head)); });
}

void HttpBridge::forget_body(uint64_t id) {
  std::lock_guard lock(registry_mutex_);
  bodies_.erase(id);
}

}  // namespace mavoli
