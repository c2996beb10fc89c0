/*
 * Answers the page's streamed requests: the handler checks who is calling and what is asked, hands
 * the request to HttpBridge and later turns the outcome into a WebKit response. The checks run in
 * order: bridge still alive, calling window and page, method, ticket and header, and the body
 * last, so a refused caller never has its body read. Refusals and errors end in
 * finish_with_failure, an answer from the service in finish_with_head. The answer may come after
 * the handler has returned, so the callback holds its own reference to the request.
 */
#include "http_stream_route.h"

#include <gio/gio.h>

#include "glib_handles.h"
#include "http_bridge.h"
#include "permissions.h"

namespace mavoli {
namespace {

// Checks the shape only: 1 to 128 hexadecimal digits in either case. "9fA0" passes, while "",
// "9f-0" and "9f/x" fail. It says nothing about whether the ticket was issued.
bool is_ticket(std::string_view text) {
  if (text.empty() || text.size() > 128) return false;
  for (char c : text) {
    if (!g_ascii_isxdigit(c)) return false;
  }
  return true;
}

void finish_with_failure(WebKitURISchemeRequest* request, const std::string& reason) {
  GObjectPtr<GInputStream> empty = adopt(g_memory_input_stream_new());
  GObjectPtr<WebKitURISchemeResponse> response = adopt(webkit_uri_scheme_response_new(empty.get(), 0));
  webkit_uri_scheme_response_set_status(response.get(), 502, "Bad Gateway");
  // webkit_uri_scheme_response_set_http_headers takes ownership of these headers, so they are not
  // freed here.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Header values are one line of text.
  std::string line = reason;
  // A line break does not belong in a header value, and a zero byte would cut the text short at
  // c_str(). Each becomes one space, so the rest of the reason still reaches the page.
  for (char& c : line) {
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  }
  soup_message_headers_append(headers, kStreamErrorHeader, line.c_str());
  soup_message_headers_append(headers, "Content-Type", "text/plain");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish_with_head(WebKitURISchemeRequest* request, StreamedHead head) {
  GObjectPtr<WebKitURISchemeResponse> response =
      adopt(webkit_uri_scheme_response_new(head.body.get(), head.length));
  webkit_uri_scheme_response_set_status(response.get(), head.status, head.reason.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  bool redirect = head.status >= 300 && head.status < 400;
  for (const auto& [name, value] : head.headers) {
    // The engine would follow a Location itself, outside the bridge: a redirect the bridge did not
    // follow stays a plain answer.
    if (redirect && g_ascii_strcasecmp(name.c_str(), "Location") == 0) continue;
    // The type is set on the response for the engine and, as there is no continue here, also
    // appended below so that it stays among the headers.
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(response.get(), value.c_str());
    }
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  // Replaces rather than appends, so a header of this name sent by the service gives way to the
  // bridge's own URL.
  soup_message_headers_replace(headers, kStreamUrlHeader, head.url.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// The whole request body, which WebKit has already buffered; refused beyond the limit.
Expected<GBytes*> read_request_body(WebKitURISchemeRequest* request) {
  GObjectPtr<GInputStream> stream = adopt(webkit_uri_scheme_request_get_http_body(request));
  // A request without a body is a success holding null, not a Failure. A non-null result is a
  // reference the caller must release.
  if (!stream) return static_cast<GBytes*>(nullptr);
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    g_autoptr(GError) error = nullptr;
    gssize read = g_input_stream_read(stream.get(), buffer, sizeof buffer, nullptr, &error);
    if (read < 0) return Failure{std::string("request body unreadable: ") + error->message};
    if (read == 0) break;
    // Tested before the append, so the collected bytes never pass the limit: 16 * 1024 * 1024 =
    // 16777216 bytes are accepted, one more is refused.
    if (bytes.size() + static_cast<size_t>(read) > kMaxStreamRequestBody) {
      return Failure{"request body larger than " + std::to_string(kMaxStreamRequestBody) +
                     " bytes; send files by handle"};
    }
    bytes.append(buffer, static_cast<size_t>(read));
  }
  // The string goes to the heap before its data pointer is taken, because a short string keeps its
  // text inside the object and moving it would change the address. GBytes then uses that memory
  // without a copy and deletes the string with the last reference.
  auto* owned = new std::string(std::move(bytes));
  return g_bytes_new_with_free_func(owned->data(), owned->size(),
                                    [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
}

}  // namespace

Expected<StreamRequest> parse_stream_request(std::string_view path, const char* header_value) {
  if (!path.starts_with(kHttpStreamPrefix)) return Failure{"not a bridge request"};
  std::string_view ticket = path.substr(kHttpStreamPrefix.size());
  if (!is_ticket(ticket)) return Failure{"malformed ticket"};
  if (!header_value) return Failure{std::string("missing ") + kStreamRequestHeader + " header"};
  // Null for a broken escape such as "%zz" and for an encoded zero byte.
  g_autofree char* decoded = g_uri_unescape_string(header_value, nullptr);
  if (!decoded) return Failure{std::string("malformed ") + kStreamRequestHeader + " header"};
  // With exceptions switched off, bad JSON comes back as a discarded value, which the next test
  // turns into a Failure.
  auto request = nlohmann::json::parse(decoded, nullptr, false);
  if (request.is_discarded() || !request.is_object()) {
    return Failure{std::string("malformed ") + kStreamRequestHeader + " header"};
  }
  if (request.contains("body")) return Failure{"the body travels as the request body"};
  return StreamRequest{std::string(ticket), std::move(request)};
}

// The handler holds the bridge weakly, so a registered route does not prolong the bridge's life.
SchemeRouteHandler make_http_stream_route(std::weak_ptr<HttpBridge> weak_bridge, WindowLabelOf label_of) {
  return [weak_bridge = std::move(weak_bridge), label_of = std::move(label_of)](WebKitURISchemeRequest* request) {
    auto bridge = weak_bridge.lock();
    if (!bridge) return finish_with_failure(request, "the HTTP bridge has stopped");
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    std::string label = view ? label_of(view) : std::string();
    const char* page = view ? webkit_web_view_get_uri(view) : nullptr;
    // The same caller rules as the commands: an interface window showing the embedded interface.
    if (!is_interface_window(label) || !page || !is_interface_page(page)) {
      return finish_with_failure(request, "request not allowed");
    }
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (!method || g_strcmp0(method, "POST") != 0) return finish_with_failure(request, "bridge requests are POSTs");
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    auto parsed = parse_stream_request(webkit_uri_scheme_request_get_path(request),
                                       headers ? soup_message_headers_get_one(headers, kStreamRequestHeader)
                                               : nullptr);
    if (!parsed) return finish_with_failure(request, parsed.error());
    auto body = read_request_body(request);
    if (!body) return finish_with_failure(request, body.error());
    // Drops this handler's reference on return; work that goes on after start_stream needs a
    // reference of its own.
    g_autoptr(GBytes) owned_body = body.value();

    // Copies of the callback share this one reference, and the last of them to go releases the
    // request.
    std::shared_ptr<WebKitURISchemeRequest> held(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), g_object_unref);
    bridge->start_stream(label, parsed->ticket, parsed->request, owned_body,
                         [held](Expected<StreamedHead> head) {
                           if (!head) return finish_with_failure(held.get(), head.error());
                           finish_with_head(held.get(), std::move(head.value()));
                         });
  };
}

}  // namespace mavoli
