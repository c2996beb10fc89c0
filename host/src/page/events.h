// Application events from the host to the pages, and the event commands of the interface.
//
// An event reaches a page as window.dispatchEvent(new CustomEvent("mavoli:event",
// {detail: {event: NAME, payload: PAYLOAD}})), run in the window's top frame.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "command_router.h"

namespace mavoli {

// Sends an event to one window (by label) or, without a label, to every interface window.
using EventEmitter = std::function<void(const std::optional<std::string>& window_label, std::string_view event,
                                        const nlohmann::json& payload)>;

inline constexpr const char* kPageEventType = "mavoli:event";

// The script that dispatches one event. Name and payload are embedded only as serialised JSON, so
// no text from outside can change what the script does.
std::string event_dispatch_script(std::string_view event, const nlohmann::json& payload);

// Letters, digits, '-', '/', ':' and '_'; not empty.
bool is_valid_event_name(std::string_view event);

// Runs an event script in `view`; failures (no page yet, page gone) are ignored.
void run_event_script(WebKitWebView* view, const std::string& script);

// event.emit {event, payload}            -> null, to every window
// event.emit_to {target, event, payload} -> null, to the window labelled target (or {label})
// event.listen {event}                   -> a listener id
// event.unlisten {event, eventId}        -> null
void register_event_commands(CommandRouter& router, EventEmitter emit);

}  // namespace mavoli
