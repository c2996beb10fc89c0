/*
 * Exercises both directions of the page bridge and the rules for page navigation. Scripts made by
 * bridge_script() and event_dispatch_script() run in a ScriptSandbox, and what they posted or
 * dispatched is read back as JSON. In the other direction, command messages are parsed from JSON
 * text and from live JavaScript values, which PostedMessage evaluates and hands to
 * read_command_message(). Further tests cover the token comparison and which addresses a page may
 * move to, stay off or open in the system browser.
 */
#include "ipc.h"

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include "events.h"
#include "glib_handles.h"

namespace mavoli {
namespace {

// A bare JavaScript engine with just enough of a window for the host's scripts: the message handler
// records what is posted, dispatchEvent records what is dispatched.
class ScriptSandbox {
 public:
  ScriptSandbox() : js_(adopt(jsc_context_new())) {
    // A bare engine has no DOM, so the names the scripts use are defined here. Making window the
    // global object lets a script reach them with or without the "window." prefix.
    run(R"(
      var window = globalThis;
      var posted = [];
      var dispatched = [];
      window.webkit = { messageHandlers: { mavoli: { postMessage(m) { posted.push(m); return Promise.resolve("ok"); } } } };
      function CustomEvent(type, init) { this.type = type; this.detail = init.detail; }
      window.dispatchEvent = function (e) { dispatched.push({ type: e.type, detail: e.detail }); return true; };
    )");
  }

  // Runs `code` and gives the JSON of its value; fails the test on an exception.
  std::string run(const std::string& code) {
    GObjectPtr<JSCValue> value =
        adopt(jsc_context_evaluate(js_.get(), code.c_str(), static_cast<gssize>(code.size())));
    // An exception stays on the context until it is cleared; left there, it could be blamed on a
    // later script.
    if (JSCException* exception = jsc_context_get_exception(js_.get())) {
      ADD_FAILURE() << "script threw: " << jsc_exception_get_message(exception);
      jsc_context_clear_exception(js_.get());
      return {};
    }
    // undefined has no JSON form, so this plain word stands for it. It is not valid JSON, and a
    // caller that parses the result would throw on it.
    if (!value || jsc_value_is_undefined(value.get())) return "undefined";
    g_autofree char* json = jsc_value_to_json(value.get(), 0);
    return json ? json : "";
  }

 private:
  GObjectPtr<JSCContext> js_;
};

// Holds characters that end or alter a string when pasted into a script unescaped: both quotes, a
// backslash, a newline, a closing script tag, the line separators U+2028 and U+2029, and the
// backtick and ${} of template literals.
const std::string kNastyText = "a\"b'c\\d\n</script>\u2028\u2029${x}`";

TEST(PageBridgeScript, DefinesAFrozenBridgeThatPostsWithTheToken) {
  ScriptSandbox sandbox;
  const std::string token = make_bridge_token();
  sandbox.run(bridge_script(token, kNastyText));

  EXPECT_EQ(sandbox.run("window.__MAVOLI__.platform"), "\"desktop\"");
  // Comparing text works because both JSON writers escape quotes, backslashes and newlines alike
  // and leave U+2028 and U+2029 as they are.
  EXPECT_EQ(sandbox.run("window.__MAVOLI__.serviceUrl"), nlohmann::json(kNastyText).dump());
  EXPECT_EQ(sandbox.run("window.__MAVOLI__.streamPath"), "\"/__bridge/fetch/\"");
  EXPECT_EQ(sandbox.run("Object.isFrozen(window.__MAVOLI__)"), "true");
  // The page can neither replace the bridge nor read the token off it.
  sandbox.run("try { window.__MAVOLI__ = {platform: 'fake'}; } catch (e) {}");
  // The assignment above may throw or be ignored, depending on strict mode. Both are fine as long
  // as the old value is still there.
  EXPECT_EQ(sandbox.run("window.__MAVOLI__.platform"), "\"desktop\"");
  // Dumping the token as JSON turns it into a quoted JavaScript literal for includes().
  EXPECT_EQ(sandbox.run("JSON.stringify(window.__MAVOLI__).includes(" + nlohmann::json(token).dump() + ")"),
            "false");

  sandbox.run(
      "window.__MAVOLI__.invoke('window.show', {label: 'main'}); window.__MAVOLI__.invoke('app.version')");
  auto posted = nlohmann::json::parse(sandbox.run("posted"));
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0],
            nlohmann::json({{"cmd", "window.show"}, {"args", {{"label", "main"}}}, {"token", token}}));
  // A call without arguments must post an explicit null. Were args undefined, the key would vanish
  // from the JSON and this comparison would fail.
  EXPECT_EQ(posted[1], nlohmann::json({{"cmd", "app.version"}, {"args", nullptr}, {"token", token}}));
}

TEST(PageBridgeScript, TokensAreRandomHex) {
  std::string first = make_bridge_token();
  std::string second = make_bridge_token();
  // 64 hex digits are 32 bytes, two digits to a byte.
  EXPECT_EQ(first.size(), 64u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(first, second);
}

TEST(EventScript, DeliversNameAndPayloadExactly) {
  const std::vector<nlohmann::json> payloads = {
      "mavoli://auth/native-callback?token=abc&next=%2F",
      kNastyText,
      nlohmann::json::array({"mavoli://a", "mavoli://b"}),
      {{"nested", {{"list", {1, 2.5, nullptr, true}}, {"text", kNastyText}}}},
      nullptr,
  };
  for (const auto& payload : payloads) {
    // A new sandbox for each payload starts with an empty dispatched list, so the count of one
    // below belongs to this script alone.
    ScriptSandbox sandbox;
    sandbox.run(event_dispatch_script("deep-link://new-url", payload));
    auto dispatched = nlohmann::json::parse(sandbox.run("dispatched"));
    ASSERT_EQ(dispatched.size(), 1u) << payload.dump();
    EXPECT_EQ(dispatched[0]["type"], kPageEventType);
    EXPECT_EQ(dispatched[0]["detail"],
              nlohmann::json({{"event", "deep-link://new-url"}, {"payload", payload}}));
  }
}

TEST(EventScript, BrokenUtf8IsReplacedNotThrown) {
  ScriptSandbox sandbox;
  sandbox.run(event_dispatch_script("deep-link-received", std::string("mavoli://x\xff\xfe")));
  auto dispatched = nlohmann::json::parse(sandbox.run("dispatched"));
  // Each of the two stray bytes becomes its own U+FFFD, written EF BF BD in UTF-8. By default,
  // dumping such a string with nlohmann::json throws.
  EXPECT_EQ(dispatched[0]["detail"]["payload"], "mavoli://x\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(CommandMessage, ParsesOnlyWellFormedMessages) {
  struct Case {
    const char* json;
    const char* cmd;  // nullptr: refused
    nlohmann::json args;
    const char* token;
  };
  // Only a non-empty string cmd inside an object is required. Absent or null args become an empty
  // object, an array passes unchanged, and a token that is absent or not a string becomes "". For
  // refused rows the args and token columns are not compared.
  const std::vector<Case> cases = {
      {R"({"cmd":"app.version","args":{"a":1},"token":"t"})", "app.version", {{"a", 1}}, "t"},
      {R"({"cmd":"app.version"})", "app.version", nlohmann::json::object(), ""},
      {R"({"cmd":"app.version","args":null,"token":5})", "app.version", nlohmann::json::object(), ""},
      {R"({"cmd":"x","args":[1,2]})", "x", {1, 2}, ""},
      {R"({"args":{}})", nullptr, {}, ""},
      {R"({"cmd":""})", nullptr, {}, ""},
      {R"({"cmd":7})", nullptr, {}, ""},
      {R"(["app.version"])", nullptr, {}, ""},
      {R"("app.version")", nullptr, {}, ""},
      {"{", nullptr, {}, ""},
      {"", nullptr, {}, ""},
  };
  for (const auto& c : cases) {
    auto parsed = parse_command_message(c.json);
    if (!c.cmd) {
      EXPECT_FALSE(parsed.ok()) << c.json;
      continue;
    }
    ASSERT_TRUE(parsed.ok()) << c.json << ": " << parsed.error();
    EXPECT_EQ(parsed->cmd, c.cmd);
    EXPECT_EQ(parsed->args, c.args) << c.json;
    EXPECT_EQ(parsed->token, c.token) << c.json;
  }
}

// Messages read straight from the page's value: same answers as through JSON text, for values of
// every kind, and no size limit of its own.
class PostedMessage {
 public:
  PostedMessage() : js_(adopt(jsc_context_new())) {}

  Expected<CommandMessage> read(const std::string& expression) {
    // The parentheses make the text an expression. Without them a leading "{" would open a block,
    // and "function () {}" would be a syntax error for lacking a name.
    std::string code = "(" + expression + ")";
    GObjectPtr<JSCValue> value =
        adopt(jsc_context_evaluate(js_.get(), code.c_str(), static_cast<gssize>(code.size())));
    if (JSCException* exception = jsc_context_get_exception(js_.get())) {
      ADD_FAILURE() << expression << " threw: " << jsc_exception_get_message(exception);
      jsc_context_clear_exception(js_.get());
      return Failure{"script error"};
    }
    auto parsed = read_command_message(value.get());
    // Getters and toJSON() in the page's value can throw while it is being read. Such an exception
    // must not stay on the context, which later reads share.
    EXPECT_EQ(jsc_context_get_exception(js_.get()), nullptr) << expression << " left an exception behind";
    return parsed;
  }

 private:
  GObjectPtr<JSCContext> js_;
};

TEST(CommandMessage, ReadsValuesOfEveryKindFromThePage) {
  using nlohmann::json;
  struct Case {
    const char* expression;
    const char* args;   // JSON of the expected args; nullptr: refused
    const char* token;  // expected token, or the expected error when refused
  };
  const std::vector<Case> cases = {
      {R"({cmd: "x", args: {a: {b: [1, -2, 2.5, "s", true, false, null]}}, token: "t"})",
       R"({"a":{"b":[1,-2,2.5,"s",true,false,null]}})", "t"},
      {R"({cmd: "x", args: [1, undefined, function () {}, Symbol("s"), NaN, -Infinity, [[]]]})",
       R"([1,null,null,null,null,null,[[]]])", ""},
      {R"({cmd: "x", args: {u: undefined, f() {}, n: NaN, big: 2 ** 53, neg: -(2 ** 40), zero: -0}})",
       R"({"n":null,"big":9007199254740992,"neg":-1099511627776,"zero":0})", ""},
      {R"({cmd: "x", args: {when: new Date(0), text: "\u00e9\u2028\"\\", nul: "a\u0000b"}})",
       R"({"when":"1970-01-01T00:00:00.000Z","text":"\u00e9\u2028\"\\","nul":"a\u0000b"})", ""},
      {R"({cmd: "x", args: null, token: 5})", "{}", ""},
      {R"({cmd: "x", token: undefined})", "{}", ""},
      {R"({cmd: "x", args: 3})", "3", ""},
      {R"(Object.assign(Object.create({inherited: 1}), {cmd: "x", args: Object.create({hidden: 1})}))", "{}",
       ""},
      {R"({args: {}})", nullptr, "malformed command message: no command name"},
      {R"({cmd: ""})", nullptr, "malformed command message: no command name"},
      {R"({cmd: 7})", nullptr, "malformed command message: no command name"},
      {R"(["x"])", nullptr, "malformed command message"},
      {R"("x")", nullptr, "malformed command message"},
      {"null", nullptr, "malformed command message"},
      {"undefined", nullptr, "malformed command message"},
      {"function () {}", nullptr, "malformed command message"},
      {R"((() => { const a = {}; a.self = a; return {cmd: "x", args: a}; })())", nullptr,
       "malformed command message"},
      {R"((() => { let deep = []; for (let i = 0; i < 1000; i++) deep = [deep]; return {cmd: "x", args: deep}; })())",
       nullptr, "malformed command message"},
      {R"((() => { const a = []; a.length = 2 ** 32 - 1; return {cmd: "x", args: {list: a}}; })())", nullptr,
       "malformed command message"},
      {R"({cmd: "x", args: [Object.assign([], {length: 1024 * 1024 + 1})]})", nullptr,
       "malformed command message"},
      {R"({cmd: "x", args: {list: Object.assign([1], {length: 3})}})", R"({"list":[1,null,null]})", ""},
      {R"({cmd: "x", get args() { throw new Error("no"); }})", nullptr, "malformed command message"},
      {R"({cmd: "x", args: {get bad() { throw new Error("no"); }}})", nullptr, "malformed command message"},
      {R"({cmd: "x", args: {toJSON() { throw new Error("no"); }}})", nullptr, "malformed command message"},
  };
  PostedMessage page;
  for (const auto& c : cases) {
    auto parsed = page.read(c.expression);
    if (!c.args) {
      ASSERT_FALSE(parsed.ok()) << c.expression;
      EXPECT_EQ(parsed.error(), c.token) << c.expression;
      continue;
    }
    ASSERT_TRUE(parsed.ok()) << c.expression << ": " << parsed.error();
    EXPECT_EQ(parsed->cmd, "x");
    EXPECT_EQ(parsed->args, json::parse(c.args)) << c.expression;
    EXPECT_EQ(parsed->token, c.token) << c.expression;
  }
}

TEST(CommandMessage, ReadsBodiesBeyondTheJsonWriterLimit) {
  // A request body of 300 MB as base64: more than WebKit's JSON writer can produce.
  constexpr size_t kSize = 300u * 1000 * 1000;
  PostedMessage page;
  // The page builds the body itself, repeating four characters 75000000 times to reach 300000000,
  // so the script text stays short.
  auto parsed = page.read(R"({cmd: "http.fetch", args: {body: "QUJD".repeat()" + std::to_string(kSize / 4) +
                          R"() + "", url: "https://localhost/"}, token: "t"})");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  // A reference avoids a second copy of the 300 MB string.
  const auto& body = parsed->args["body"].get_ref<const std::string&>();
  // Must stop the test on a mismatch: substr() below throws if its start lies past the end of the
  // string.
  ASSERT_EQ(body.size(), kSize);
  EXPECT_EQ(body.substr(0, 8), "QUJDQUJD");
  EXPECT_EQ(body.substr(kSize - 4), "QUJD");
  EXPECT_EQ(parsed->token, "t");
}

// A message without a token is parsed as having the token "", so the rule for two empty strings
// keeps such a message from matching even when no token is set.
TEST(CommandMessage, TokenComparison) {
  EXPECT_TRUE(tokens_match("abc123", "abc123"));
  EXPECT_FALSE(tokens_match("abc123", "abc124"));
  EXPECT_FALSE(tokens_match("abc123", "abc12"));
  EXPECT_FALSE(tokens_match("abc123", ""));
  EXPECT_FALSE(tokens_match("", ""));  // no token configured never matches
}

TEST(NavigationGuard, KeepsEveryFrameOnTheEmbeddedInterface) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"app://localhost/index.html", true},
      {"app://localhost/pdfjs/web/viewer.html?file=blob%3Aapp%3A%2F%2Flocalhost%2F1", true},
      {"about:blank", true},
      {"about:srcdoc", true},
      {"blob:app://localhost/6c1e0b1e-0000-4000-8000-000000000000", true},
      {"app://localhost", false},
      {"app://localhost.evil/index.html", false},
      {"app://other/frame.html", false},
      {"https://localhost:8443/", false},
      {"http://example.com/", false},
      {"blob:https://example.com/1", false},
      {"data:text/html,<script>1</script>", false},
      {"javascript:alert(1)", false},
      {"about:blank#x", false},
      {"file:///etc/passwd", false},
  };
  for (const auto& [uri, allowed] : cases) EXPECT_EQ(is_allowed_navigation(uri), allowed) << uri;
}

TEST(NavigationGuard, HttpsLinksTheUserFollowsOpenInTheSystemBrowser) {
  using V = NavigationVerdict;
  struct Case {
    const char* uri;
    bool new_window;
    bool link_click;
    NavigationVerdict verdict;
  };
  // The browser is chosen only when three things hold: an https address with a host, a link click,
  // and no new window. The scheme may be in capitals. A page of the embedded interface is allowed
  // in place but ignored as a new window.
  const Case cases[] = {
      {"app://localhost/projects", false, true, V::kAllow},
      {"app://localhost/projects", true, true, V::kIgnore},  // new windows come from window commands only
      {"https://example.com/manual", false, true, V::kOpenInBrowser},
      {"HTTPS://example.com/", false, true, V::kOpenInBrowser},
      {"https://example.com/manual", false, false, V::kIgnore},  // a script moving the page: not the user
      {"https://example.com/manual", true, true, V::kIgnore},    // target=_blank: stays as it was
      {"http://example.com/", false, true, V::kIgnore},
      {"https:///no-host", false, true, V::kIgnore},
      {"file:///etc/passwd", false, true, V::kIgnore},
      {"javascript:alert(1)", false, true, V::kIgnore},
      {"mailto:a@example.com", false, true, V::kIgnore},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(navigation_verdict(c.uri, c.new_window, c.link_click), c.verdict)
        << c.uri << " new window " << c.new_window << " link " << c.link_click;
  }
}

}  // namespace
}  // namespace mavoli
