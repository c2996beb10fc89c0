// What the embedded interface may call, from where, and the command check that enforces it.
//
// One capability applies: windows labelled "main" or matching "window-*", and only the top frame
// of the embedded interface (app://localhost/) holding the per-run token. Its granted commands are
// listed per facility below; everything else is refused, including commands the interface's
// generic helpers could issue (see not_granted_commands()). The five HTTP commands are further
// limited to the HTTP scope (http_scope.h), and a request or body id only works from the window
// that started the request.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_router.h"
#include "expected.h"

namespace mavoli {

struct FacilityGrant {
  std::string_view facility;
  std::vector<std::string_view> commands;
};

struct Capability {
  std::string_view identifier;
  std::vector<std::string_view> window_labels;  // globs: "*" matches any run of characters
  std::string_view page_origin;                 // the page URI must start with this
};

const Capability& interface_capability();
const std::vector<FacilityGrant>& granted_commands();
// Commands the interface's helpers know but the interface must not use; refused like any other
// command outside the granted table. Kept as data so tests and reviews can see the intent.
const std::vector<std::string_view>& not_granted_commands();
bool is_granted(std::string_view command);

// URLs the shell may open with the default application (mail, phone and web links).
inline constexpr std::string_view kShellOpenScope = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

// Glob match where "*" stands for any run of characters (also none) and every other character
// matches itself.
bool glob_matches(std::string_view pattern, std::string_view text);
bool is_interface_window(std::string_view window_label);
bool is_interface_page(std::string_view page_uri);

// Which window started an HTTP request or owns a response body; nullopt when the id is not live.
class HttpHandleOwners {
 public:
  virtual ~HttpHandleOwners() = default;
  virtual std::optional<std::string> request_owner(uint64_t request_id) const = 0;
  virtual std::optional<std::string> body_owner(uint64_t body_id) const = 0;
};

// args[key] as a request or body id: a whole non-negative JSON number, else nullopt.
std::optional<uint64_t> handle_id_argument(const nlohmann::json& args, const char* key);

std::string command_refusal(std::string_view command);

// Whether an address lies inside the HTTP scope: the normalised address, or the reason it does not
// (the HTTP bridge's HttpScope::check).
using UrlScopeCheck = std::function<Expected<std::string>(std::string_view url)>;

// The check itself: empty when allowed, else the error text the page sees.
std::string check_command(const CallerInfo& caller, std::string_view command, const nlohmann::json& args,
                          const UrlScopeCheck& scope, const HttpHandleOwners* owners);

// Gives the current id owners, or null while there are none (before the HTTP bridge starts or
// after it stops); ids are then treated as not live.
using HttpHandleOwnersSource = std::function<std::shared_ptr<const HttpHandleOwners>()>;

// The policy to install on the router; the application installs it, the facilities only answer
// who owns an id.
CommandRouter::Policy make_command_policy(UrlScopeCheck scope, HttpHandleOwnersSource owners);
CommandRouter::Policy make_command_policy(UrlScopeCheck scope, std::weak_ptr<const HttpHandleOwners> owners);

}  // namespace mavoli
