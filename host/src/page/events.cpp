/*
 * Turns named events into page scripts and registers the commands through which pages send them.
 * Each handler checks the event name first; the two emit commands then pass target, name and
 * payload to `emit`. Building a script is separate from running it, so one script can serve
 * several views.
 */
#include "events.h"

#include <algorithm>
#include <memory>


namespace mavoli {

std::string event_dispatch_script(std::string_view event, const nlohmann::json& payload) {
  // Each inner pair starts with a string, so the library builds an object: "saved" with payload 3
  // becomes {"event":"saved","payload":3}.
  nlohmann::json detail = {{"event", std::string(event)}, {"payload", payload}};
  std::string detail_text = detail.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  return std::string("window.dispatchEvent(new CustomEvent(\"") + kPageEventType +
         "\", {detail: " + detail_text + "}));";
}

// ASCII letters, digits and - / : _ only: "file:open" passes, while "file open", "a.b" and an
// empty name fail.
bool is_valid_event_name(std::string_view event) {
  return !event.empty() && std::all_of(event.begin(), event.end(), [](char c) {
    return g_ascii_isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

void run_event_script(WebKitWebView* view, const std::string& script) {
  // No callback is given, so neither a result nor a script error is reported back.
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

namespace {

// The event name from args, or the refusal text.
std::string event_name_error(const nlohmann::json& args, std::string& name) {
  // For arguments that are not an object, find returns end(), so they are refused as a missing
  // name.
  auto event = args.find("event");
  if (event == args.end() || !event->is_string()) return "event name missing";
  name = event->get<std::string>();
  if (!is_valid_event_name(name)) return "invalid event name \"" + name + "\"";
  return {};
}

nlohmann::json payload_of(const nlohmann::json& args) {
  auto payload = args.find("payload");
  return payload == args.end() ? nlohmann::json(nullptr) : *payload;
}

}  // namespace

void register_event_commands(CommandRouter& router, EventEmitter emit) {

  router.add("event.emit", [emit](const CallerInfo&, const nlohmann::json& args, CommandReplyPtr reply) {
    std::string name;
    if (std::string error = event_name_error(args, name); !error.empty()) return reply->reject(error);
    emit(std::nullopt, name, payload_of(args));
    reply->resolve(nullptr);
  });

  router.add("event.emit_to", [emit](const CallerInfo&, const nlohmann::json& args, CommandReplyPtr reply) {
    std::string name;
    if (std::string error = event_name_error(args, name); !error.empty()) return reply->reject(error);
    auto target = args.find("target");
    std::string label;
    // Accepts "main" as well as {"label": "main"}. Whether such a window exists is not checked
    // here.
    if (target != args.end() && target->is_string()) {
      label = target->get<std::string>();
    } else if (target != args.end() && target->is_object() && target->contains("label") &&
               (*target)["label"].is_string()) {
      label = (*target)["label"].get<std::string>();
    } else {
      return reply->reject("event target missing");
    }
    emit(label, name, payload_of(args));
    reply->resolve(nullptr);
  });

  // Events are dispatched to every page whether or not it listens; listening only hands the page an
  // id to pair with its own listener.
  auto next_listener_id = std::make_shared<int64_t>(0);
  // All pages share this counter, so ids do not repeat between them; the first is 1.
  router.add("event.listen",
             [next_listener_id](const CallerInfo&, const nlohmann::json& args, CommandReplyPtr reply) {
               std::string name;
               if (std::string error = event_name_error(args, name); !error.empty())
                 return reply->reject(error);
               reply->resolve(++*next_listener_id);
             });
  // No listener was recorded, so there is nothing to remove; only the name is checked.
  router.add("event.unlisten", [](const CallerInfo&, const nlohmann::json& args, CommandReplyPtr reply) {
    std::string name;
    if (std::string error = event_name_error(args, name); !error.empty()) return reply->reject(error);
    reply->resolve(nullptr);
  });
}

}  // namespace mavoli
