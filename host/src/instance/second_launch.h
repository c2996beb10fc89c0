// What the running copy does when a later launch hands over its command line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mavoli {

class HostApp;

inline constexpr const char* kDeepLinkReceivedEvent = "deep-link-received";

// The arguments sent to the interface as "deep-link-received": every argument at least as long as
// `link_prefix` that begins with exactly its bytes ("mavoli://", case and all), in order.
std::vector<std::string> deep_link_event_arguments(const std::vector<std::string>& argv,
                                                   std::string_view link_prefix);

// The second-launch handler. `argv` is the other launch's complete command line (program path
// first); its host options are set aside so only launch arguments count. In order: the deep-link
// facility sees the launch; the main window is asked to show and take focus; each link argument is
// emitted as "deep-link-received". `cwd` only serves to read the other launch's options.
void handle_second_launch(HostApp& app, const std::vector<std::string>& argv, const std::string& cwd);

}  // namespace mavoli
