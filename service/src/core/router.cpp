#include "router.hpp"

#include <algorithm>
#include <memory>
#include <cctype>
#include <charconv>
#include <cstdint>

#include "database.hpp"
#include "http_error.hpp"
#include "json_reply.hpp"
#include "log_line.hpp"
#include "multipart_parser.hpp"

namespace mavoli::service {
namespace {

using httplib::ContentReader;
using httplib::Request;
using httplib::Response;

bool is_api_path(std::string_view path) {
  return path == "/api" || path.rfind("/api/", 0) == 0;
}

// SQLite gave up waiting for another connection's lock (after the connection's busy timeout): a moment of
// contention, not a fault of the request.
bool is_busy(const DatabaseError& error) {
  const int primary = error.code() & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// "application/json", with or without parameters ("; charset=utf-8"), in any letter case.
bool is_json_media_type(std::string_view content_type) {
  const auto end = content_type.find(';');
  auto media = content_type.substr(0, end);
  while (!media.empty() && (media.back() == ' ' || media.back() == '\t')) media.remove_suffix(1);
  while (!media.empty() && (media.front() == ' ' || media.front() == '\t')) media.remove_prefix(1);
  constexpr std::string_view kJson = "application/json";
  if (media.size() != kJson.size()) return false;
  for (std::size_t i = 0; i < media.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(media[i])) != kJson[i]) return false;
  }
  return true;
}

// The body length the request announces; 0 without (or with an unreadable) Content-Length.
std::uint64_t declared_length(const Request& request) {
  const auto text = request.get_header_value("Content-Length");
  std::uint64_t length = 0;
  std::from_chars(text.data(), text.data() + text.size(), length);
  return length;
}

// Sends the answer already in `response` and then ends the connection. The server would otherwise read
// whatever is left of an unread body as the next request (holding it in memory while it looks for a line
// end); a content provider that reports failure after writing the whole answer is the server's only way to
// close a connection from a handler.
void close_after_answer(Response& response) {
  auto body = std::make_shared<std::string>(std::move(response.body));
  const auto type = response.get_header_value("Content-Type");
  response.body.clear();
  response.set_header("Connection", "close");
  response.set_content_provider(body->size(), type,
                                [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                  sink.write(body->data() + offset, length);
                                  return false;
                                });
}

void refuse_oversized_body(Response& response, std::uint64_t limit) {
  reply_failure(response, 400, "Request body is too large",
                "The limit is " + std::to_string(limit / (1024 * 1024)) + " MiB");
  // The rest of the body is never read, so it must not be taken for the next request.
  close_after_answer(response);
}

// Reads the body as the bytes it is. The server's own reader splits a body it sees as multipart/form-data
// itself (and refuses a well-formed one that arrives in pieces shorter than its boundary), so for the time
// of the read the request is shown to it as plain bytes; the parts are split by MultipartParser instead.
bool read_raw_body(const Request& request, const ContentReader& reader,
                   const std::function<bool(const char*, std::size_t)>& sink) {
  // The handler's request is the server's own, not a constant object: changing a header of it is defined.
  auto& headers = const_cast<Request&>(request).headers;
  const auto content_type = headers.find("Content-Type");
  std::string original;
  if (content_type != headers.end()) {
    original = content_type->second;
    content_type->second = "application/octet-stream";
  }
  const bool complete = reader(sink);
  if (content_type != headers.end()) content_type->second = original;
  return complete;
}

}  // namespace

std::string Exchange::path_param(std::size_t index) const {
  if (index >= request.matches.size()) return {};
  return request.matches[index].str();
}

std::optional<std::string> Exchange::query(const std::string& key) const {
  if (!request.has_param(key)) return std::nullopt;
  return request.get_param_value(key);
}

std::optional<httplib::MultipartFormData> Exchange::form_field(const std::string& name) const {
  const auto it =
      std::find_if(form_.begin(), form_.end(), [&](const auto& field) { return field.name == name; });
  if (it == form_.end()) return std::nullopt;
  return *it;
}

Connection& Exchange::db() {
  if (!connection_) connection_.emplace(state.database.acquire());
  return **connection_;
}

JsonBody Exchange::json() const {
  // A JSON body is read only when it says it is one: a form or a plain-text body (which a page on another
  // site can send without asking first) is never taken for a request of the interface.
  if (!is_json_media_type(request.get_header_value("Content-Type"))) {
    throw HttpError(415, "Content-Type must be application/json");
  }
  return JsonBody::parse(body_);
}

std::uint64_t Exchange::declared_body_length() const {
  return declared_length(request);
}

bool Exchange::from_loopback() const {
  const auto& address = request.remote_addr;
  return address == "127.0.0.1" || address == "::1" || address == "::ffff:127.0.0.1";
}

void Router::run_guarded(Exchange& exchange, const std::function<void()>& work) const {
  try {
    work();
  } catch (const HttpError& error) {
    reply_failure(exchange.response, error.status(), error.error(), error.message(), error.extra());
    for (const auto& [name, value] : error.headers()) exchange.response.set_header(name, value);
  } catch (const DatabaseError& error) {
    if (!is_busy(error)) {
      log_line("error", exchange.request.method + " " + exchange.request.path + ": " + error.what());
      reply_failure(exchange.response, 500, "Internal server error");
      return;
    }
    log_line("database", exchange.request.method + " " + exchange.request.path + ": busy, answered 503");
    reply_failure(exchange.response, 503, "The service is busy", "Please try again in a moment");
    exchange.response.set_header("Retry-After", "1");
  } catch (const std::exception& error) {
    log_line("error", exchange.request.method + " " + exchange.request.path + ": " + error.what());
    reply_failure(exchange.response, 500, "Internal server error");
  } catch (...) {
    log_line("error", exchange.request.method + " " + exchange.request.path + ": unknown exception");
    reply_failure(exchange.response, 500, "Internal server error");
  }
}

void Router::get(const std::string& pattern, RouteHandler handler) {
  server_.Get(pattern, [this, handler = std::move(handler)](const Request& request, Response& response) {
    Exchange exchange(request, response, state_);
    run_guarded(exchange, [&] { handler(exchange); });
  });
}

void Router::add_with_body(const std::string& method, const std::string& pattern, RouteHandler handler) {
  // The server picks the content-reader form when a body is expected and the plain form otherwise; both end
  // in the same handler. A body declared larger than kMaxJsonBodyBytes is refused before any of it is read;
  // one that grows past it (sent in chunks) stops being read there. Either way the answer goes out at once
  // and the connection closes, instead of the service reading gigabytes only to refuse them.
  auto shared = std::make_shared<RouteHandler>(std::move(handler));
  auto with_reader = [this, shared](const Request& request, Response& response, const ContentReader& reader) {
    if (declared_length(request) > kMaxJsonBodyBytes) {
      refuse_oversized_body(response, kMaxJsonBodyBytes);
      return;
    }
    Exchange exchange(request, response, state_);
    bool too_large = false;
    std::size_t received = 0;
    const auto within_limit = [&](std::size_t length) {
      received += length;
      if (too_large || received > kMaxJsonBodyBytes) {
        too_large = true;
        exchange.body_.clear();
        exchange.form_.clear();
      }
      return !too_large;
    };
    bool complete = false;
    if (request.is_multipart_form_data()) {
      // The server splits form bodies itself and only hands them out field by field.
      complete = reader(
          [&](const httplib::MultipartFormData& header) {
            if (!too_large) exchange.form_.push_back(header);
            return !too_large;
          },
          [&](const char* data, std::size_t length) {
            if (!within_limit(length)) return false;
            exchange.form_.back().content.append(data, length);
            return true;
          });
    } else {
      complete = reader([&](const char* data, std::size_t length) {
        if (!within_limit(length)) return false;
        exchange.body_.append(data, length);
        return true;
      });
    }
    if (too_large) {
      refuse_oversized_body(response, kMaxJsonBodyBytes);
      return;
    }
    if (!complete) {
      reply_failure(response, 400, "Request body could not be read");
      response.set_header("Connection", "close");
      return;
    }
    run_guarded(exchange, [&] { (*shared)(exchange); });
  };
  auto without_reader = [this, shared](const Request& request, Response& response) {
    Exchange exchange(request, response, state_);
    exchange.body_ = request.body;
    for (const auto& [name, field] : request.files) exchange.form_.push_back(field);
    run_guarded(exchange, [&] { (*shared)(exchange); });
  };
  if (method == "POST") {
    server_.Post(pattern, with_reader);
    server_.Post(pattern, without_reader);
  } else if (method == "PUT") {
    server_.Put(pattern, with_reader);
    server_.Put(pattern, without_reader);
  } else if (method == "PATCH") {
    server_.Patch(pattern, with_reader);
    server_.Patch(pattern, without_reader);
  } else {
    server_.Delete(pattern, with_reader);
    server_.Delete(pattern, without_reader);
  }
}

void Router::post(const std::string& pattern, RouteHandler handler) {
  add_with_body("POST", pattern, handler);
}
void Router::put(const std::string& pattern, RouteHandler handler) {
  add_with_body("PUT", pattern, handler);
}
void Router::patch(const std::string& pattern, RouteHandler handler) {
  add_with_body("PATCH", pattern, handler);
}
void Router::del(const std::string& pattern, RouteHandler handler) {
  add_with_body("DELETE", pattern, handler);
}

void Router::put_stream(const std::string& pattern, StreamRouteHandler handler) {
  auto shared = std::make_shared<StreamRouteHandler>(std::move(handler));
  server_.Put(pattern,
              [this, shared](const Request& request, Response& response, const ContentReader& reader) {
                Exchange exchange(request, response, state_);
                bool body_consumed = false;
                bool body_complete = true;
                const BodyStream stream = [&](const std::function<bool(const char*, std::size_t)>& sink) {
                  body_consumed = true;
                  body_complete = reader(sink);
                  return body_complete;
                };
                run_guarded(exchange, [&] { (*shared)(exchange, stream); });
                // A handler that refused before reading (not signed in, bad key) still has to take the body
                // off the connection, or the client would see a reset instead of the answer.
                if (!body_consumed) reader([](const char*, std::size_t) { return true; });
                // Whatever is left of a body cut short must not be read as the next request.
                if (!body_complete) response.set_header("Connection", "close");
              });
  server_.Put(pattern, [this, shared](const Request& request, Response& response) {
    Exchange exchange(request, response, state_);
    const BodyStream stream = [&](const std::function<bool(const char*, std::size_t)>& sink) {
      return request.body.empty() || sink(request.body.data(), request.body.size());
    };
    run_guarded(exchange, [&] { (*shared)(exchange, stream); });
  });
}

void Router::post_form(const std::string& pattern, std::uint64_t max_body_bytes, FormRouteHandler handler) {
  auto shared = std::make_shared<FormRouteHandler>(std::move(handler));
  server_.Post(pattern, [this, shared, max_body_bytes](const Request& request, Response& response,
                                                       const ContentReader& reader) {
    if (declared_length(request) > max_body_bytes) {
      refuse_oversized_body(response, max_body_bytes);
      return;
    }
    Exchange exchange(request, response, state_);
    bool body_consumed = false;
    bool body_complete = true;
    const FormStream stream = [&](const std::function<bool(const httplib::MultipartFormData&)>& part,
                                  const std::function<bool(const char*, std::size_t)>& content) {
      const auto boundary = multipart_boundary(request.get_header_value("Content-Type"));
      if (!boundary) return false;  // not a form the parts can be told apart in: left unread
      body_consumed = true;
      MultipartParser parser(*boundary, part, content);
      body_complete = read_raw_body(request, reader, [&](const char* data, std::size_t size) {
        return parser.feed(data, size);
      });
      return body_complete && parser.finished();
    };
    run_guarded(exchange, [&] { (*shared)(exchange, stream); });
    // As for streamed PUTs: a body the handler never read is taken off the connection (it is within
    // `max_body_bytes` or refused above), and what is left of one that could not be read is not taken for
    // the next request.
    if (!body_consumed) body_complete = read_raw_body(request, reader, [](const char*, std::size_t) { return true; });
    if (!body_complete) response.set_header("Connection", "close");
  });
  server_.Post(pattern, [this, shared](const Request& request, Response& response) {
    Exchange exchange(request, response, state_);
    const FormStream empty = [](const auto&, const auto&) { return true; };  // no body: a form of nothing
    run_guarded(exchange, [&] { (*shared)(exchange, empty); });
  });
}

void Router::install_fallbacks(RouteHandler page_handler) {
  const RouteHandler not_found = [](Exchange& exchange) {
    reply_failure(exchange.response, 404, "Not found");
  };
  get(".*", [page_handler = std::move(page_handler), not_found](Exchange& exchange) {
    if (is_api_path(exchange.request.path)) return not_found(exchange);
    page_handler(exchange);
  });
  post(".*", not_found);
  put(".*", not_found);
  patch(".*", not_found);
  del(".*", not_found);
}

}  // namespace mavoli::service
