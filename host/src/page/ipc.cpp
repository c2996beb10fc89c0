/*
 * Carries commands from a page to the command router and the answers back to the page's promise.
 * CommandBridge::attach wires a new window with the injected script, the message handler and the
 * navigation guard. A posted message reaches on_script_message, which wraps WebKit's reply in a
 * OnceReply; receive then turns the JavaScript value into JSON, compares the token and hands the
 * command to the router. The reply's sink posts the answer to the main thread, where deliver
 * builds the JavaScript value. Each ViewLink points back at its bridge, so the bridge has to
 * outlive the signal connections.
 */
#include "ipc.h"

#include <sodium.h>

#include <cmath>
#include <memory>
#include <optional>

#include "app_origin.h"
#include "diagnostics.h"
#include "glib_handles.h"
#include "main_loop.h"
#include "once_reply.h"
#include "scheme_routes.h"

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
  // Takes its own reference on the reply, because on_script_message may return before a slow
  // command has answered.
  ScriptReplyHandle(WebKitScriptMessageReply* reply, JSCContext* js)
      : reply(webkit_script_message_reply_ref(reply)), js(retain(js)) {}
  ~ScriptReplyHandle() { webkit_script_message_reply_unref(reply); }
  // A copy would share the raw pointer and unref the reply twice, so the handle travels in a
  // shared_ptr instead.
  ScriptReplyHandle(const ScriptReplyHandle&) = delete;
  ScriptReplyHandle& operator=(const ScriptReplyHandle&) = delete;

  WebKitScriptMessageReply* reply;
  GObjectPtr<JSCContext> js;
};

// A string that passes validation becomes a JavaScript string directly; everything else goes
// through JSON text. A string with a NUL inside fails the check and still arrives whole, because
// JSON text escapes the NUL.
void deliver(ScriptReplyHandle& handle, const ReplyOutcome& outcome) {
  if (!outcome.resolved) {
    webkit_script_message_reply_return_error_message(handle.reply, outcome.error.c_str());
    return;
  }
  GObjectPtr<JSCValue> value;
  const nlohmann::json& answer = outcome.value;
  if (answer.is_string() &&
      g_utf8_validate(answer.get_ref<const std::string&>().data(),
                      static_cast<gssize>(answer.get_ref<const std::string&>().size()), nullptr)) {
    // Body chunks are strings of up to a few MB: handed over as they are, with no JSON text to
    // write and parse again. (Validation also refuses NUL bytes, which the C string would cut.)
    value = adopt(jsc_value_new_string(handle.js.get(), answer.get_ref<const std::string&>().c_str()));
  } else {
    std::string text = json_text(answer);
    value = adopt(jsc_value_new_from_json(handle.js.get(), text.c_str()));
  }
  // Null means the engine could not build the value. Its exception is cleared so that it does not
  // stay on the context, where a later ScriptValueReader::threw() would take it for its own.
  if (!value) {
    jsc_context_clear_exception(handle.js.get());
    webkit_script_message_reply_return_error_message(handle.reply, "reply could not be converted");
    return;
  }
  webkit_script_message_reply_return_value(handle.reply, value.get());
}

// The sink moves its handle into the main-thread closure, so the OnceReply keeps no reference and
// can be dropped on another thread without releasing WebKit objects there. Moving out works
// because OnceReply calls its sink at most once; a second call would give deliver a null handle.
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

// Returning FALSE leaves the decision to WebKit's default handling; TRUE says it was settled here.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  // Other decision types must leave first, since the cast below is valid only for the two
  // navigation types.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string_view target = uri ? uri : "";
  const bool link_click =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  switch (navigation_verdict(target, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION, link_click)) {
    case NavigationVerdict::kAllow:
      return FALSE;
    case NavigationVerdict::kOpenInBrowser:
      // uri cannot be null here: a missing address became an empty target, which is_https_link
      // rejects.
      g_app_info_launch_default_for_uri_async(uri, nullptr, nullptr, nullptr, nullptr);
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case NavigationVerdict::kIgnore:
      break;
  }
  log_line("blocked navigation to " + uri_origin_for_log(target));
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

constexpr const char* kMalformedMessage = "malformed command message";
constexpr const char* kCommandFailed = "command refused: its arguments could not be handled";

// The string copy supplies the terminating NUL that a string_view need not have. A non-empty host
// is required, so "https:page" does not count.
bool is_https_link(std::string_view uri) {
  g_autoptr(GUri) parsed = g_uri_parse(std::string(uri).c_str(), G_URI_FLAGS_NONE, nullptr);
  return parsed && g_ascii_strcasecmp(g_uri_get_scheme(parsed), "https") == 0 && g_uri_get_host(parsed) &&
         *g_uri_get_host(parsed);
}

// No command takes more list items than a 1 MiB byte list; bulk data travels as text or by handle.
constexpr size_t kMaxArrayItems = 1024 * 1024;

// The checks shared by both ways a message arrives; a field is nullopt when the page left it out.
Expected<CommandMessage> command_message_from_fields(std::optional<nlohmann::json> cmd,
                                                     std::optional<nlohmann::json> args,
                                                     std::optional<nlohmann::json> token) {
  if (!cmd || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
    return Failure{std::string(kMalformedMessage) + ": no command name"};
  }
  CommandMessage parsed;
  parsed.cmd = std::move(cmd->get_ref<std::string&>());
  // Missing or null args become {}, since the injected script sends null when invoke got no
  // arguments. Any other type passes unchanged, so code reading args still has to check
  // is_object().
  parsed.args = args && !args->is_null() ? std::move(*args) : nlohmann::json::object();
  // A token of another type leaves the field empty, which tokens_match then refuses.
  if (token && token->is_string()) parsed.token = std::move(token->get_ref<std::string&>());
  return parsed;
}

// Walks a JavaScript value into JSON. A value with no JSON form comes back "discarded"; the caller
// leaves it out of an object or writes null in an array, as JSON.stringify does.
struct ScriptValueReader {
  JSCContext* js;
  // Arrays and objects are read only at depths below this. With a limit of 2, {a: {b: 1}} is read,
  // but {a: {b: {}}} fails at the innermost object, which sits at depth 2.
  unsigned max_depth;
  // Stays set once set, and the partial result must then be thrown away. It separates an error
  // from a value that merely has no JSON form, as both come back discarded.
  bool failed = false;
  std::string error;

  // Keeps the first message, so the broader ones that callers add after threw() do not hide the
  // cause.
  nlohmann::json fail(std::string why) {
    if (!failed) {
      failed = true;
      error = std::move(why);
    }
    return nlohmann::json(nlohmann::json::value_t::discarded);
  }

  // True (and the reader failed) when the last engine call threw.
  bool threw() {
    // A getter or toJSON that throws reports it through the context, not through the returned
    // value. The exception is cleared below so that the next check does not see it again.
    JSCException* exception = jsc_context_get_exception(js);
    if (!exception) return false;
    const char* message = jsc_exception_get_message(exception);
    fail(std::string("script value threw: ") + (message ? message : "an exception"));
    jsc_context_clear_exception(js);
    return true;
  }

  static nlohmann::json number(double value) {
    if (!std::isfinite(value)) return nullptr;
    // Integral values get integer JSON, as they would through JSON text: ids and counts compare
    // as integers.
    if (std::trunc(value) == value) {
      // The upper bound is exclusive because 2^64 does not fit in uint64_t, while -2^63 does fit
      // in int64_t and is included on the next line. So 7.0 becomes the integer 7, -3.0 becomes
      // -3, and 1e20 stays a double.
      if (value >= 0 && value < 18446744073709551616.0) return static_cast<uint64_t>(value);
      if (value < 0 && value >= -9223372036854775808.0) return static_cast<int64_t>(value);
    }
    return value;
  }

  // Reads bytes with a length rather than a C string, so text after an embedded NUL is kept.
  nlohmann::json string(JSCValue* value) {
    g_autoptr(GBytes) bytes = jsc_value_to_string_as_bytes(value);
    if (threw() || !bytes) return fail("string could not be read");
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    return std::string(data ? data : "", size);
  }

  nlohmann::json read(JSCValue* value, unsigned depth) {
    if (failed) return nlohmann::json(nlohmann::json::value_t::discarded);
    if (jsc_value_is_null(value)) return nullptr;
    if (jsc_value_is_boolean(value)) return static_cast<bool>(jsc_value_to_boolean(value));
    if (jsc_value_is_number(value)) return number(jsc_value_to_double(value));
    if (jsc_value_is_string(value)) return string(value);
    if (!jsc_value_is_object(value) || jsc_value_is_function(value)) {
      return nlohmann::json(nlohmann::json::value_t::discarded);  // undefined, symbols, functions
    }
    // Visited objects are not recorded: a cycle ends only by running into this limit, and an
    // object referenced twice is read twice.
    if (depth >= max_depth) return fail("value nested too deeply or cyclic");
    if (jsc_value_is_array(value)) return array(value, depth);

    GObjectPtr<JSCValue> to_json = adopt(jsc_value_object_get_property(value, "toJSON"));
    if (threw()) return nlohmann::json(nlohmann::json::value_t::discarded);
    if (to_json && jsc_value_is_function(to_json.get())) {
      GObjectPtr<JSCValue> replaced = adopt(jsc_value_object_invoke_method(value, "toJSON", G_TYPE_NONE));
      if (threw() || !replaced) return fail("toJSON failed");
      // The replacement counts as one level, so a toJSON that returns its own object ends at the
      // depth limit instead of recursing forever.
      return read(replaced.get(), depth + 1);
    }
    return object(value, depth);
  }

  nlohmann::json array(JSCValue* value, unsigned depth) {
    GObjectPtr<JSCValue> length_value = adopt(jsc_value_object_get_property(value, "length"));
    if (threw() || !length_value) return fail("array length could not be read");
    // The test below is a negated <= so that a NaN length fails too. 1048576 items pass, 1048577
    // do not.
    double length = jsc_value_to_double(length_value.get());
    // A sparse array costs the page nothing to make whatever its length says ([] with length
    // 2**32 - 1), but every index costs the host a property read: cap the walk.
    if (!(length <= static_cast<double>(kMaxArrayItems)))
      return fail("array longer than " + std::to_string(kMaxArrayItems) + " items");
    nlohmann::json result = nlohmann::json::array();
    for (guint i = 0; i < length; ++i) {
      GObjectPtr<JSCValue> item = adopt(jsc_value_object_get_property_at_index(value, i));
      if (threw() || !item) return fail("array item could not be read");
      nlohmann::json converted = read(item.get(), depth + 1);
      if (failed) return converted;
      result.push_back(converted.is_discarded() ? nullptr : std::move(converted));
    }
    return result;
  }

  nlohmann::json object(JSCValue* value, unsigned depth) {
    nlohmann::json result = nlohmann::json::object();
    // Own enumerable keys, as JSON.stringify takes them (enumerating would add inherited ones).
    GObjectPtr<JSCValue> global = adopt(jsc_context_get_global_object(js));
    GObjectPtr<JSCValue> object_class = adopt(jsc_value_object_get_property(global.get(), "Object"));
    GObjectPtr<JSCValue> keys =
        adopt(jsc_value_object_invoke_method(object_class.get(), "keys", JSC_TYPE_VALUE, value, G_TYPE_NONE));
    // The page can replace Object or Object.keys, so the result is checked to be an array before
    // it is walked.
    if (threw() || !keys || !jsc_value_is_array(keys.get())) return fail("object keys could not be read");
    // Going through array() also limits an object to kMaxArrayItems keys. The depth need not grow
    // for this, as strings are returned before the depth test.
    nlohmann::json names = array(keys.get(), depth);
    if (failed) return names;
    for (const auto& key : names) {
      if (!key.is_string()) continue;
      const std::string& name = key.get_ref<const std::string&>();
      GObjectPtr<JSCValue> item = adopt(jsc_value_object_get_property(value, name.c_str()));
      if (threw() || !item) return fail("property could not be read");
      nlohmann::json converted = read(item.get(), depth + 1);
      if (failed) return converted;
      if (!converted.is_discarded()) result[name] = std::move(converted);
    }
    return result;
  }
};

}  // namespace

// Per-window data behind the message signal. The signal closure owns it and frees it through
// destroy(). The label is a copy, so it does not depend on the HostWindow staying alive.
struct CommandBridge::ViewLink {
  CommandBridge* bridge;
  std::string label;
  WebKitWebView* view;  // weak: cleared when the view goes

  static void destroy(gpointer data, GClosure*) {
    std::unique_ptr<ViewLink> link(static_cast<ViewLink*>(data));
    // Without this, GObject would later write null into the freed link. If the view went first,
    // the pointer is already null and nothing is left to unregister.
    if (link->view)
      g_object_remove_weak_pointer(G_OBJECT(link->view), reinterpret_cast<gpointer*>(&link->view));
  }
};

std::string make_bridge_token() {
  // A repeated sodium_init returns 1, so only a negative result is a failure. g_error ends the
  // process.
  if (sodium_init() < 0) {
    // libsodium without a working random source is unusable; a fixed token would be worse.
    g_error("libsodium could not be initialised");
  }
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  // Two digits per byte plus the terminating NUL: 32 * 2 + 1 = 65.
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  sodium_memzero(bytes, sizeof bytes);
  return hex;
}

// The handler name is spelled out in the script and must stay equal to kScriptMessageHandlerName.
// The token is a closure constant and not a property of __MAVOLI__, where other scripts in the
// page could read it. invoke turns an exception from postMessage into a rejected promise, so
// callers have one kind of failure to handle.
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
    value: Object.freeze({
      platform: "desktop",
      serviceUrl: serviceUrl,
      invoke: invoke,
      streamPath: )js" +
         json_text(std::string(kHttpStreamPath)) + R"js(,
    }),
    enumerable: true,
    writable: false,
    configurable: false,
  });
})();
)js";
}

Expected<CommandMessage> parse_command_message(std::string_view json_text_in) {
  // With exceptions switched off, bad JSON comes back as a discarded value.
  nlohmann::json message = nlohmann::json::parse(json_text_in, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return Failure{kMalformedMessage};
  // Moving leaves a null behind in message, so each field can be taken only once.
  auto field = [&message](const char* name) -> std::optional<nlohmann::json> {
    auto it = message.find(name);
    if (it == message.end()) return std::nullopt;
    return std::move(*it);  // args may be a whole request body: moved, never copied
  };
  return command_message_from_fields(field("cmd"), field("args"), field("token"));
}

Expected<CommandMessage> read_command_message(JSCValue* message) {
  if (!jsc_value_is_object(message) || jsc_value_is_array(message) || jsc_value_is_function(message)) {
    return Failure{kMalformedMessage};
  }
  JSCContext* js = jsc_value_get_context(message);
  std::optional<nlohmann::json> fields[3];
  const char* names[3] = {"cmd", "args", "token"};
  for (size_t i = 0; i < 3; ++i) {
    GObjectPtr<JSCValue> property = adopt(jsc_value_object_get_property(message, names[i]));
    // The property may be a getter that throws, so the exception is checked before the value is
    // used.
    if (jsc_context_get_exception(js)) {
      jsc_context_clear_exception(js);
      return Failure{kMalformedMessage};
    }
    // An undefined property stays nullopt, as does one without a JSON form below, which matches a
    // key absent from the JSON text.
    if (!property || jsc_value_is_undefined(property.get())) continue;
    auto converted = json_from_script_value(property.get());
    if (!converted) return Failure{kMalformedMessage};
    if (!converted->is_discarded()) fields[i] = std::move(converted.value());
  }
  return command_message_from_fields(std::move(fields[0]), std::move(fields[1]), std::move(fields[2]));
}

Expected<nlohmann::json> json_from_script_value(JSCValue* value, unsigned max_depth) {
  ScriptValueReader reader{jsc_value_get_context(value), max_depth, false, {}};
  nlohmann::json result = reader.read(value, 0);
  // The flag decides, not the result: a discarded result without a failure is valid, and
  // read_command_message treats it as a missing field.
  if (reader.failed) return Failure{reader.error};
  return result;
}

bool tokens_match(std::string_view expected, std::string_view presented) {
  // Without the empty test, two empty strings would compare zero bytes and match. sodium_memcmp
  // reads the same number of bytes from both sides, so the sizes must be equal first.
  if (expected.empty() || expected.size() != presented.size()) return false;
  return sodium_memcmp(expected.data(), presented.data(), expected.size()) == 0;
}

NavigationVerdict navigation_verdict(std::string_view uri, bool new_window, bool link_click) {
  // New windows are never opened by the engine itself: the interface opens windows through the
  // host's window commands.
  if (new_window) return NavigationVerdict::kIgnore;
  if (is_allowed_navigation(uri)) return NavigationVerdict::kAllow;
  // An https navigation that WebKit does not report as a link click falls through to kIgnore.
  if (link_click && is_https_link(uri)) return NavigationVerdict::kOpenInBrowser;
  return NavigationVerdict::kIgnore;
}

bool is_allowed_navigation(std::string_view uri) {
  // The about: addresses are compared whole, so one with anything appended is refused. The 5 skips
  // "blob:", leaving the address of the origin that made the blob.
  return uri.starts_with(kAppPagePrefix) || uri == "about:blank" || uri == "about:srcdoc" ||
         (uri.starts_with("blob:") && uri.substr(5).starts_with(kAppPagePrefix));
}

// script_ is built from token_, so token_ has to stay declared before script_ in the class:
// members are initialised in declaration order.
CommandBridge::CommandBridge(CommandRouter& router, std::string_view service_url)
    : router_(router), token_(make_bridge_token()), script_(bridge_script(token_, service_url)) {}

void CommandBridge::attach(HostWindow& window) {
  WebKitUserContentManager* content = window.content_manager.get();
  // The interface's pages only: a document from anywhere else never holds the token.
  const std::string interface_pages = std::string(kAppPagePrefix) + "*";
  const char* const allow_list[] = {interface_pages.c_str(), nullptr};
  g_autoptr(WebKitUserScript) script =
      webkit_user_script_new(script_.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, script);
  // The null world name selects the default script world, the one the injected script runs in and
  // looks for messageHandlers in.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kScriptMessageHandlerName,
                                                                         nullptr);

  // The link lives on the heap because GObject stores the address of link->view, which must not
  // move. release() below passes ownership to the signal closure.
  auto link = std::make_unique<ViewLink>(ViewLink{this, window.label, window.view});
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
  // Created before anything that can throw, so that both catch blocks have a reply to reject.
  CommandReplyPtr command_reply = make_script_reply(reply, js);
  // Nothing the page sends may end the process: an exception here would unwind through GLib.
  try {
    // Passes a copy of the pointer. The one kept here stops the reply from being destroyed during
    // unwinding, which would answer "command dropped" ahead of kCommandFailed. If the command had
    // already answered, the later reject is ignored.
    link->bridge->receive(*link, message, command_reply);
  } catch (const std::exception& error) {
    log_line(std::string("refused a command that failed on its arguments: ") + error.what());
    command_reply->reject(kCommandFailed);
  } catch (...) {
    command_reply->reject(kCommandFailed);
  }
  // TRUE marks the message as handled; the answer may still follow later through the reference
  // held by the reply handle.
  return TRUE;
}

void CommandBridge::receive(const ViewLink& link_ref, JSCValue* message, CommandReplyPtr command_reply) {
  const ViewLink* link = &link_ref;

  auto parsed = read_command_message(message);
  if (!parsed) {
    command_reply->reject(parsed.error());
    return;
  }

  CallerInfo caller;
  caller.window_label = link->label;
  // The view may already be gone, or have no address yet; the page address is then empty.
  const char* page_uri = link->view ? webkit_web_view_get_uri(link->view) : nullptr;
  caller.page_uri = page_uri ? page_uri : "";
  // A mismatch is not refused here but recorded for the policy: check_command refuses a caller
  // whose token_valid is false.
  caller.token_valid = tokens_match(token_, parsed->token);
  router_.dispatch(caller, parsed->cmd, parsed->args, std::move(command_reply));
}

}  // namespace mavoli
