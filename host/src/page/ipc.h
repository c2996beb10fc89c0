// The page bridge: how the embedded interface calls the host.
//
// Each window's top frame gets, at document start, window.__MAVOLI__ = Object.freeze({platform,
// serviceUrl, invoke(cmd, args)}). invoke() posts {cmd, args, token} to the "mavoli" script message
// handler (the with-reply kind, so the page gets a promise). The token is a per-run secret that only
// the injected script's closure holds: sub-frames get no copy, so a message without it did not come
// from the interface's own top frame. The caller's window label and page address are taken from the
// web view the message arrived on, never from the message.
#pragma once

#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "command_router.h"
#include "expected.h"
#include "windows.h"

namespace mavoli {

inline constexpr const char* kScriptMessageHandlerName = "mavoli";

// 32 random bytes from libsodium, as 64 hex digits.
std::string make_bridge_token();

// The document-start script defining window.__MAVOLI__. Both values are embedded as JSON strings.
std::string bridge_script(std::string_view token, std::string_view service_url);

struct CommandMessage {
  std::string cmd;
  nlohmann::json args;  // an object; {} when the page sent none
  std::string token;    // empty when the page sent none
};

// Parses the JSON form of a posted message; fails on anything that is not {cmd: string, ...}.
Expected<CommandMessage> parse_command_message(std::string_view json_text);

// Reads a posted message straight from the page's value, with the same rules as
// parse_command_message. No JSON text is made on the way: WebKit's JSON writer gives up on very
// large messages (a request body of a few hundred MB), and every text stage is one more copy.
Expected<CommandMessage> read_command_message(JSCValue* message);

// The JSON value JSON.stringify would describe: undefined, functions and other values without a
// JSON form are left out of objects and become null in arrays, non-finite numbers become null, and
// an object's toJSON() is used when it has one. Fails on cycles (nesting deeper than `max_depth`)
// and on getters or toJSON methods that throw.
Expected<nlohmann::json> json_from_script_value(JSCValue* value, unsigned max_depth = 256);

// Constant-time comparison, so the token cannot be guessed a byte at a time.
bool tokens_match(std::string_view expected, std::string_view presented);

// Navigations a web view may perform: the embedded interface itself and the same-origin documents
// it creates (about:blank, about:srcdoc, blob:app://localhost/...). Everything else, in any frame,
// is ignored, so no foreign page ever runs inside a window.
bool is_allowed_navigation(std::string_view uri);

enum class NavigationVerdict {
  kAllow,          // the interface's own documents
  kOpenInBrowser,  // an https link the user followed: the system browser shows it, the window stays
  kIgnore,         // anything else, and every request for a new window
};
// What a window does with a navigation. A foreign page never runs inside a window: an undecorated
// window showing one would give the user no way back.
NavigationVerdict navigation_verdict(std::string_view uri, bool new_window, bool link_click);

class CommandBridge {
 public:
  CommandBridge(CommandRouter& router, std::string_view service_url);

  // Installs the script, the message handler and the navigation guard into a new window. Must run
  // before the window loads its first page.
  void attach(HostWindow& window);

 private:
  struct ViewLink;
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer link);
  // Reads one message and dispatches it; may throw on what the page sent.
  void receive(const ViewLink& link, JSCValue* message, CommandReplyPtr reply);

  CommandRouter& router_;
  std::string token_;
  std::string script_;
};

}  // namespace mavoli
