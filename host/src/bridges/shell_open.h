// shell.open: opens mail, phone and web links with the user's default application, and the
// page-wide rule that sends clicks on such links with target "_blank" there too.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

#include "command_router.h"
#include "expected.h"

namespace mavoli {

// True when `url` matches the open scope (kShellOpenScope in permissions.h).
bool shell_open_allowed(std::string_view url);

// Hands a URL to the desktop; calls `done` on the calling thread's main context when finished.
using UrlLauncher = std::function<void(const std::string& url, std::function<void(Status)> done)>;
UrlLauncher default_url_launcher();

// shell.open {path, with?}: refused outside the scope; "with" (a program chosen by the page) is
// refused too, since that would let the page pick what runs.
void register_shell_commands(CommandRouter& router, UrlLauncher launcher = default_url_launcher());

// Adds, to the top frame of every page of this content manager, the click rule: a click on or
// inside a link whose address starts with http://, https://, mailto: or tel: and whose target is
// "_blank" is opened with shell.open instead of navigating. Only the nearest link is examined.
void add_external_link_rule(WebKitUserContentManager* content_manager);

}  // namespace mavoli
