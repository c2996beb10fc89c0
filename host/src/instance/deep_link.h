// The deep-link facility for the configured scheme (mavoli:).
//
// A link the program was started with (its only launch argument) becomes the current link, which the
// interface reads with deep_link.get_current ({} -> [url] or null). A link handed over by a second
// launch becomes the current link too and is reported to the pages as the "deep-link://new-url"
// event with payload [url].
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "facility.h"

namespace mavoli {

inline constexpr const char* kDeepLinkOpenedEvent = "deep-link://new-url";

// `text` as a URL of `scheme` (compared without regard to case), in its normalised written form
// (scheme in lower case); nullopt when it is not a URL or has another scheme.
std::optional<std::string> parse_deep_link(std::string_view text, std::string_view scheme);

// The link a launch carries: exactly one argument besides the program path, parsing as a URL of
// `scheme`.
std::optional<std::string> launch_deep_link(const std::vector<std::string>& launch_argv,
                                            std::string_view scheme);

class DeepLinkFacility : public Facility {
 public:
  std::string_view name() const override { return "deep links"; }
  Expected<StartUp> install(HostApp& app) override;

  // A second launch's program path and launch arguments.
  void handle_launch(HostApp& app, const std::vector<std::string>& launch_argv);

  const std::optional<std::string>& current() const { return current_; }

 private:
  std::string scheme_;
  std::optional<std::string> current_;
};

}  // namespace mavoli
