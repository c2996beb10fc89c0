/*
 * Carries commands from a page to the router and the answers back. `attach` adds a start-up script
 * that gives the page an `invoke` function with the bridge's token enclosed in it. Each call
 * arrives in `on_script_message`, which parses it, describes the caller from the window's own link
 * plus the token comparison, and dispatches it. The answer goes through a one-shot reply that
 * moves to the main thread before it touches WebKit or JavaScript objects. `attach` also connects
 * the filter that blocks new windows and navigations outside a short list.
 */
#include "ipc.h"

#include <sodium.h>

#include <memory>

#include "diagnostics.h"
#include "main_loop.h"
#include "once_reply.h"
#include "updater_glib.h"

namespace mavoli {
namespace {

std::string json_text(const nlohmann::json& value) {
  // ASCII-only output is valid JavaScript source whatever the payload holds; invalid UTF-8 from
  // outside is replaced rather than thrown.
  return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

// Holds a reply WebKit handed over, plus the JavaScript context its value must be created in. Only
// touched, and released, on the main thread.
struct ScriptReplyHandle {
  // Takes its own references, because the signal only lends these objects and a command may be
  // answered after the signal handler has returned.
  ScriptReplyHandle(WebKitScriptMessageReply* reply, JSCContext* js)
      : reply(webkit_script_message_reply_ref(reply)), js(retain(js)) {}
  ~ScriptReplyHandle() { webkit_script_message_reply_unref(reply); }
  // A copy would drop the same reply reference twice.
  ScriptReplyHandle(const ScriptReplyHandle&) = delete;
  ScriptReplyHandle& operator=(const ScriptReplyHandle&) = delete;

  WebKitScriptMessageReply* reply;
  GObjectPtr<JSCContext> js;
};

void deliver(ScriptReplyHandle& handle, const ReplyOutcome& outcome) {
  if (!outcome.resolved) {
    webkit_script_message_reply_return_error_message(handle.reply, outcome.error.c_str());
    return;
  }
  std::string text = json_text(outcome.value);
  GObjectPtr<JSCValue> value = adopt(jsc_value_new_from_json(handle.js.get(), text.c_str()));
  if (!value) {
    // Keeps the exception of the failed conversion from lingering in the page's context; the
    // promise is rejected instead.
    jsc_context_clear_exception(handle.js.get());
    webkit_script_message_reply_return_error_message(handle.reply, "reply could not be converted");
    return;
  }
  webkit_script_message_reply_return_value(handle.reply, value.get());
}

// The handle is shared so that the callback stays copyable although the handle is not. The
// callback moves it on to the main-loop task rather than copying it, so it keeps no reference that
// another thread might release last.
CommandReplyPtr make_script_reply(WebKitScriptMessageReply* reply, JSCContext* js) {
  auto handle = std::make_shared<ScriptReplyHandle>(reply, js);
  return std::make_shared<OnceReply>([handle](ReplyOutcome outcome) mutable {
    run_on_main_thread(
        [handle = std::move(handle), outcome = std::move(outcome)] { deliver(*handle, outcome); });
  });
}

std::string uri_origin_for_log(std::string_view uri) {
  g_autofree char* scheme = nullptr;
  g_autofree char* host = nullptr;
  std::string text(uri);
  if (!g_uri_split(text.c_str(), G_URI_FLAGS_NONE, &scheme, nullptr, &host, nullptr, nullptr, nullptr,
                   nullptr, nullptr)) {
    return "an unparsable address";
  }
  return std::string(scheme ? scheme : "") + "://" + (host ? host : "");
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A missing address becomes empty text, which is not on the allowed list and is therefore
  // blocked.
  std::string_view target = uri ? uri : "";
  // New windows are never opened by the engine itself: the interface opens windows through the
  // host's window commands.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !is_allowed_navigation(target)) {
    log_line("blocked navigation to " + uri_origin_for_log(target));
    // Returning TRUE stops WebKit's default handling, so the decision has to be made here first.
    // FALSE leaves it to that default.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

// What the message handler knows about its window. The signal connection owns it; `bridge` is a
// plain pointer, so the bridge must outlive that connection.
struct CommandBridge::ViewLink {
  CommandBridge* bridge;
  std::string label;
  WebKitWebView* view;  // weak: cleared when the view goes

  // Runs when the signal connection goes away. If the view is still alive its weak pointer must be
  // removed first, or GLib would later write null into freed memory.
  static void destroy(gpointer data, GClosure*) {
    std::unique_ptr<ViewLink> link(static_cast<ViewLink*>(data));
    if (link->view)
      g_object_remove_weak_pointer(G_OBJECT(link->view), reinterpret_cast<gpointer*>(&link->view));
  }
};

std::string make_bridge_token() {
  // A repeated call returns 1, so only a negative result is a failure; g_error then ends the
  // process.
  if (sodium_init() < 0) {
    // libsodium without a working random source is unusable; a fixed token would be worse.
    g_error("libsodium could not be initialised");
  }
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  // Two digits per byte plus the terminator: 32 bytes give 64 characters in an array of 65.
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  sodium_memzero(bytes, sizeof bytes);
  return hex;
}

// Token and address go in as JSON string literals, so quotes or backslashes in them cannot end the
// literal. The token stays a local of the function and is not a property of the published object.
// If postMessage throws, `invoke` turns that into a rejected promise.
std::string bridge_script(std::string_view token, std::string_view service_url) {
  return R"js((function () {
  "use strict";
  const token = )js" +
         json_text(std::string(token)) + R"js(;
  const serviceUrl = )js" +
         json_text(std::string(service_url)) + R"js(;
  function invoke(cmd, args) {
    try {
      return window.webkit.messageHandlers.mavoli.postMessage({
        cmd: String(cmd),
        args: args === undefined ? null : args,
        token: token,
      });
    } catch (error) {
      return Promise.reject(error);
    }
  }
  Object.defineProperty(window, "__MAVOLI__", {
    value: Object.freeze({ platform: "desktop", serviceUrl: serviceUrl, invoke: invoke }),
    enumerable: true,
    writable: false,
    configurable: false,
  });
})();
)js";
}

Expected<CommandMessage> parse_command_message(std::string_view json_text_in) {
  // With exceptions switched off, bad JSON yields a discarded value, which the next line tests.
  nlohmann::json message = nlohmann::json::parse(json_text_in, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return Failure{"malformed command message"};
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
    return Failure{"malformed command message: no command name"};
  }
  CommandMessage parsed;
  parsed.cmd = cmd->get<std::string>();
  // The injected script sends null for omitted arguments, so null and absent both become {}. Other
  // types pass through unchanged; handlers cannot assume an object.
  if (auto args = message.find("args"); args != message.end() && !args->is_null()) {
    parsed.args = *args;
  } else {
    parsed.args = nlohmann::json::object();
  }
  // A missing or non-string token is no parse error; the comparison with the bridge's token
  // decides about it later.
  if (auto token = message.find("token"); token != message.end() && token->is_string()) {
    parsed.token = token->get<std::string>();
  }
  return parsed;
}

bool tokens_match(std::string_view expected, std::string_view presented) {
  // An empty expected token matches nothing. The lengths must agree before sodium_memcmp, which
  // reads the same number of bytes from both sides in constant time.
  if (expected.empty() || expected.size() != presented.size()) return false;
  return sodium_memcmp(expected.data(), presented.data(), expected.size()) == 0;
}

// The slash after the host matters: without it, a host such as "localhost.example" would also
// match the prefix.
bool is_allowed_navigation(std::string_view uri) {
  return uri.starts_with("app://localhost/") || uri == "about:blank" || uri == "about:srcdoc" ||
         uri.starts_with("blob:app://localhost/");
}

// Members are initialised in declaration order, so `token_` must stay declared before `script_`,
// which embeds it.
CommandBridge::CommandBridge(CommandRouter& router, std::string_view service_url)
    : router_(router), token_(make_bridge_token()), script_(bridge_script(token_, service_url)) {}

// Call this before the window loads its page: the script runs at document start, so a document
// already loaded does not get it. Subframes do not get it either, and so do not receive the token.
void CommandBridge::attach(HostWindow& window) {
  WebKitUserContentManager* content = window.content_manager.get();
  g_autoptr(WebKitUserScript) script =
      webkit_user_script_new(script_.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kScriptMessageHandlerName,
                                                                         nullptr);

  auto link = std::make_unique<ViewLink>(ViewLink{this, window.label, window.view});
  // GLib stores the address of `link->view`, so the link must stay at one place on the heap;
  // release() below hands over ownership without moving it.
  g_object_add_weak_pointer(G_OBJECT(window.view), reinterpret_cast<gpointer*>(&link->view));
  std::string signal = std::string("script-message-with-reply-received::") + kScriptMessageHandlerName;
  g_signal_connect_data(content, signal.c_str(), G_CALLBACK(on_script_message), link.release(),
                        ViewLink::destroy, GConnectFlags{});
  g_signal_connect(window.view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

gboolean CommandBridge::on_script_message(WebKitUserContentManager*, JSCValue* message,
                                          WebKitScriptMessageReply* reply, gpointer data) {
  auto* link = static_cast<ViewLink*>(data);
  JSCContext* js = jsc_value_get_context(message);
  // Created first, so that the parse failure below can already be answered.
  CommandReplyPtr command_reply = make_script_reply(reply, js);

  g_autofree char* text = jsc_value_to_json(message, 0);
  if (!text) jsc_context_clear_exception(js);  // e.g. a cyclic object
  auto parsed = parse_command_message(text ? text : "");
  if (!parsed) {
    command_reply->reject(parsed.error());
    return TRUE;
  }

  CallerInfo caller;
  caller.window_label = link->label;
  const char* page_uri = link->view ? webkit_web_view_get_uri(link->view) : nullptr;
  caller.page_uri = page_uri ? page_uri : "";
  // A mismatch is not refused here; it is only recorded for the router's policy to judge.
  caller.token_valid = tokens_match(link->bridge->token_, parsed->token);
  link->bridge->router_.dispatch(caller, parsed->cmd, parsed->args, std::move(command_reply));
  return TRUE;
}

}  // namespace mavoli
