// The page's service requests in one round trip: app://localhost/__bridge/fetch/<ticket>.
//
// The page sends a POST to that address with
//   header "Mavoli-Request": encodeURIComponent(JSON of {method, url, headers: [[name, value]...]})
//   body: the request body as bytes (an ArrayBuffer or typed array, never a Blob), or none
// and the ticket one of those it got from http.stream_tickets. The answer is the service's own:
// its status, reason and headers first (Set-Cookie and framing headers left out, plus
// "Mavoli-Url": the final URL after redirects), then the body as libsoup delivers it. A request
// that gets no answer (refused ticket, URL outside the scope, network failure, cancelled) is
// answered with status 502 and "Mavoli-Bridge-Error": the reason, which the page turns back into
// a failed fetch.
//
// The caller is the window whose web view made the request; it must be an interface window
// showing the embedded interface, and the ticket must have been minted for it.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "expected.h"
#include "scheme_routes.h"

namespace mavoli {

class HttpBridge;

inline constexpr std::string_view kHttpStreamPrefix = kHttpStreamPath;
inline constexpr const char* kStreamRequestHeader = "Mavoli-Request";
inline constexpr const char* kStreamErrorHeader = "Mavoli-Bridge-Error";
inline constexpr const char* kStreamUrlHeader = "Mavoli-Url";
// Larger bodies go by file handle, or through http.fetch in pieces.
inline constexpr size_t kMaxStreamRequestBody = 16 * 1024 * 1024;

struct StreamRequest {
  std::string ticket;
  nlohmann::json request;  // http.fetch's arguments, without a body
};

// Reads the ticket from the request path and the request from the header value. Fails on a path
// outside the prefix, an empty or malformed ticket, or a header that is not encoded JSON of an
// object.
Expected<StreamRequest> parse_stream_request(std::string_view path, const char* header_value);

// The window label of a web view, or empty when it belongs to no window.
using WindowLabelOf = std::function<std::string(WebKitWebView*)>;

SchemeRouteHandler make_http_stream_route(std::weak_ptr<HttpBridge> bridge, WindowLabelOf label_of);

}  // namespace mavoli
