#pragma once

#include <httplib.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "connection_pool.hpp"
#include "json_body.hpp"
#include "service_state.hpp"

namespace mavoli::service {

// One request being answered: the request, the response being built, the service state, and the few things
// every handler needs (its path parameters, its JSON body, a database connection of its own).
class Exchange {
 public:
  Exchange(const httplib::Request& request, httplib::Response& response, ServiceState& state)
      : request(request), response(response), state(state) {}

  const httplib::Request& request;
  httplib::Response& response;
  ServiceState& state;

  // The n-th capture group of the route pattern (1-based), already URL-decoded by the server.
  std::string path_param(std::size_t index) const;
  std::optional<std::string> query(const std::string& key) const;

  // A field of a multipart/form-data body (uploads), nullopt when the request has no such field.
  std::optional<httplib::MultipartFormData> form_field(const std::string& name) const;

  // The body parsed as one JSON object: HttpError 415 unless the request says `Content-Type:
  // application/json`, 400 when it is not one JSON object.
  JsonBody json() const;
  std::string_view body() const { return body_; }

  // Borrowed from the pool on first use, returned when the request is done.
  Connection& db();

  bool from_loopback() const;

  // The body length the request announces (Content-Length); 0 when it announces none.
  std::uint64_t declared_body_length() const;

 private:
  friend class Router;
  std::string body_;
  httplib::MultipartFormDataItems form_;  // multipart bodies arrive split into their fields
  std::optional<PooledConnection> connection_;
};

// Streaming body access for uploads: pieces are handed to `sink` as they arrive; false when the client's body
// ended early or the sink refused a piece.
using BodyStream = std::function<bool(const std::function<bool(const char*, std::size_t)>& sink)>;

// A multipart/form-data body as it arrives: `part` is called with the headers of each part as it starts,
// `content` with its bytes in pieces; false when the body is not well-formed or ended early, or a callback
// refused.
using FormStream =
    std::function<bool(const std::function<bool(const httplib::MultipartFormData&)>& part,
                       const std::function<bool(const char*, std::size_t)>& content)>;

using RouteHandler = std::function<void(Exchange&)>;
using StreamRouteHandler = std::function<void(Exchange&, const BodyStream& body)>;
using FormRouteHandler = std::function<void(Exchange&, const FormStream& body)>;

// The one place requests enter. Tools register their routes here (patterns are ECMAScript regular
// expressions over the decoded path; capture groups become path parameters). Each handler runs inside a
// guard that turns HttpError into its JSON failure and anything else into a logged 500 that reveals nothing.
class Router {
 public:
  static constexpr std::size_t kMaxJsonBodyBytes = 8 * 1024 * 1024;

  Router(httplib::Server& server, ServiceState& state) : server_(server), state_(state) {}

  void get(const std::string& pattern, RouteHandler handler);
  void post(const std::string& pattern, RouteHandler handler);
  void put(const std::string& pattern, RouteHandler handler);
  void patch(const std::string& pattern, RouteHandler handler);
  void del(const std::string& pattern, RouteHandler handler);
  // A PUT whose body is streamed instead of held in memory (object uploads); limited only by the server's
  // payload limit.
  void put_stream(const std::string& pattern, StreamRouteHandler handler);
  // A POST whose multipart/form-data body is read as it arrives (form uploads); a body announcing more than
  // `max_body_bytes` is refused unread.
  void post_form(const std::string& pattern, std::uint64_t max_body_bytes, FormRouteHandler handler);

  // Installed after every tool: unknown /api paths answer 404 JSON; other GETs go to `page_handler` (the web
  // build with its single-page fallback).
  void install_fallbacks(RouteHandler page_handler);

  ServiceState& state() { return state_; }

 private:
  void add_with_body(const std::string& method, const std::string& pattern, RouteHandler handler);
  void run_guarded(Exchange& exchange, const std::function<void()>& work) const;

  httplib::Server& server_;
  ServiceState& state_;
};

}  // namespace mavoli::service
