// Files the page downloads (exports, attachments) are saved by the host into the user's download
// folder under a cleaned name that never replaces an existing file, and a notification says when
// one is done.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

#include "expected.h"

namespace mavoli {

class Notifications;

// A name safe to create in the download folder: no path separators, no "..", no control or
// invisible formatting characters (which can disguise an extension), no leading or trailing dots
// or spaces, valid UTF-8, at most 200 bytes with the extension kept. Never empty ("download").
std::string clean_download_name(std::string_view suggested);

// "<data dir>/downloads" under --data-dir, else the desktop's download folder, else ~/Downloads.
std::string download_folder(const std::optional<std::string>& data_dir);

// Creates an empty file for `clean_name` in `folder` (made if missing), or for "name (1).ext",
// "name (2).ext", ... when taken. Each candidate is created exclusively, so two downloads at the
// same moment never get the same file. Returns the full path.
Expected<std::string> reserve_download_file(const std::string& folder, const std::string& clean_name);

// Handles every download of the web context: destination, clean-up of failed ones, notification.
// `notifications` may be null; it must outlive the web context otherwise.
void handle_downloads(WebKitWebContext* context, std::string folder, Notifications* notifications);

}  // namespace mavoli
