// Downloads the user saves: the service's answer goes from libsoup straight into the download
// folder (a cleaned name that never replaces an existing file), never through the page, and a
// notification says when one is done.
//
// Command: http.download {url, method?, headers?, name?, fallbackName?} -> {name, size} once the
// file is complete. The request follows http.fetch's rules (scope, cookies, headers). The name is
// `name`, else the answer's Content-Disposition file name, else `fallbackName`, else the last
// segment of the URL path. An answer other
// than 2xx, or a transfer that breaks, leaves no file behind and fails the call.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "command_router.h"

namespace mavoli {

class HttpBridge;
class Notifications;

// The file name an answer suggests: Content-Disposition's filename* or filename, else `fallback`,
// else the URL's last path segment (percent-decoded), else "download". Not yet cleaned.
std::string suggested_download_name(const std::optional<std::string>& content_disposition, const std::string& url,
                                    const std::string& fallback = {});

// `notifications` may be null; it must outlive the router otherwise.
void register_saved_downloads(CommandRouter& router, std::weak_ptr<HttpBridge> bridge, std::string folder,
                              Notifications* notifications);

}  // namespace mavoli
