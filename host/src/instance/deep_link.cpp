/*
 * Recognises links of the configured scheme in launch arguments and remembers the latest one.
 * install() stores the scheme and the link of this launch; handle_launch() relies on that scheme,
 * replaces the link and tells the pages.
 */
#include "deep_link.h"

#include <glib.h>

#include "host_app.h"

namespace mavoli {

std::optional<std::string> parse_deep_link(std::string_view text, std::string_view scheme) {
  std::string owned(text);
  // Percent-escapes are kept as written, so the link is not decoded on its way to the page.
  g_autoptr(GUri) uri = g_uri_parse(owned.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return std::nullopt;
  std::string expected(scheme);
  if (g_ascii_strcasecmp(g_uri_get_scheme(uri), expected.c_str()) != 0) return std::nullopt;
  g_autofree char* written = g_uri_to_string(uri);
  return std::string(written);
}

std::optional<std::string> launch_deep_link(const std::vector<std::string>& launch_argv,
                                            std::string_view scheme) {
  // The program path plus one argument; a link among other arguments is ignored.
  if (launch_argv.size() != 2) return std::nullopt;
  return parse_deep_link(launch_argv[1], scheme);
}

Expected<StartUp> DeepLinkFacility::install(HostApp& app) {
  scheme_ = app.config().deep_link_scheme;
  current_ = launch_deep_link(app.options().launch_argv(), scheme_);
  app.router().add("deep_link.get_current",
                   [this](const CallerInfo&, const nlohmann::json&, CommandReplyPtr reply) {
                     reply->resolve(current_ ? nlohmann::json::array({*current_}) : nlohmann::json(nullptr));
                   });
  return StartUp::kContinue;
}

void DeepLinkFacility::handle_launch(HostApp& app, const std::vector<std::string>& launch_argv) {
  std::optional<std::string> link = launch_deep_link(launch_argv, scheme_);
  // A launch without a link leaves the current one in place.
  if (!link) return;
  current_ = link;
  app.emit_event(std::nullopt, kDeepLinkOpenedEvent, nlohmann::json::array({*link}));
}

}  // namespace mavoli
