/*
 * Turns a request on the app scheme into either an embedded asset or an error. The URI is first
 * reduced to a normalised table path, the lookup is asked for that path, and the result is wrapped
 * in a WebKit response. Each branch finishes the request and then leaves, so a request is not
 * finished twice.
 */
#include "scheme_handler.h"

#include <gio/gio.h>

#include <exception>
#include <memory>
#include <vector>

#include "percent_decoding.h"

namespace mavoli {
namespace {

void finish_with_error(WebKitURISchemeRequest* request, GIOErrorEnum code, const std::string& message) {
  g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, code, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
}

void finish_with_asset(WebKitURISchemeRequest* request, assets::Asset asset) {
  std::string mime = asset.mime.empty() ? "application/octet-stream" : asset.mime;
  // The bytes move to a heap string that the GBytes borrows without copying; the free function
  // deletes it when the last reference goes. Pointer and size are read beforehand because
  // release() gives up the handle.
  auto body = std::make_unique<std::string>(std::move(asset.bytes));
  const char* data = body->data();
  gsize size = body->size();
  g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
      data, size, [](gpointer owned) { std::unique_ptr<std::string>(static_cast<std::string*>(owned)); },
      body.release());
  GObjectPtr<GInputStream> stream = adopt(g_memory_input_stream_new_from_bytes(bytes));
  GObjectPtr<WebKitURISchemeResponse> response =
      adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  // With explicit headers, WebKit hides the set_content_type value from fetch(); the header list
  // must carry it too.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  webkit_uri_scheme_response_set_content_type(response.get(), mime.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

Expected<std::string> asset_path_for_request(std::string_view request_uri) {
  std::string uri(request_uri);
  g_autofree char* scheme = nullptr;
  g_autofree char* userinfo = nullptr;
  g_autofree char* host = nullptr;
  g_autofree char* path = nullptr;
  gint port = -1;
  // G_URI_FLAGS_ENCODED leaves the escapes in the path, so the decoding below is the only one.
  if (!g_uri_split(uri.c_str(), G_URI_FLAGS_ENCODED, &scheme, &userinfo, &host, &port, &path, nullptr,
                   nullptr, nullptr)) {
    return Failure{"malformed request URI"};
  }
  if (!scheme || g_ascii_strcasecmp(scheme, kAppScheme) != 0) return Failure{"not an app:// request"};
  if (!host || g_ascii_strcasecmp(host, std::string(kAppHost).c_str()) != 0 || userinfo || port != -1) {
    return Failure{"unknown app:// host"};
  }

  // Decoding comes before the split into segments, so "%2e%2e" is seen as ".." and refused, and an
  // escaped slash separates segments like a plain one.
  auto decoded = percent_decode(path ? path : "");
  if (!decoded) return Failure{decoded.error() + " in the request path"};

  std::string normalised;
  std::string_view rest = decoded.value();
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view segment = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    // For "/a//./b/" the empty and "." segments are skipped and the result is "/a/b".
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") return Failure{"parent segment in the request path"};
    normalised.push_back('/');
    normalised.append(segment);
  }
  // A missing path, "/" and "/./" all leave no segments and become the root.
  if (normalised.empty()) return std::string("/");
  return normalised;
}

void answer_scheme_request(WebKitURISchemeRequest* request, const AssetLookup& assets) {
  try {
    auto path = asset_path_for_request(webkit_uri_scheme_request_get_uri(request));
    // A refused path ends here, before the lookup is called.
    if (!path) {
      finish_with_error(request, G_IO_ERROR_INVALID_ARGUMENT, path.error());
      return;
    }
    std::optional<assets::Asset> asset = assets(path.value());
    if (!asset) {
      finish_with_error(request, G_IO_ERROR_NOT_FOUND, "not in the embedded interface: " + path.value());
      return;
    }
    finish_with_asset(request, std::move(*asset));
  } catch (const std::exception& e) {
    // Nothing above finishes the request before its last statement, so a throw means unfinished.
    finish_with_error(request, G_IO_ERROR_FAILED, e.what());
  }
}

}  // namespace mavoli
