// The command check: who may call, what, and for the HTTP bridge, where to and with whose ids.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "http_scope.h"
#include "permissions.h"

namespace mavoli {
namespace {

using nlohmann::json;

constexpr const char* kPage = "app://localhost/index.html";

// The returned closure owns its HttpScope, so the check stays valid after this function returns.
// value() relies on the service address being well formed.
UrlScopeCheck local_scope() {
  return [scope = HttpScope::from_service_url("https://localhost:8443").value()](std::string_view url) {
    return scope.check(url);
  };
}

class FakeOwners : public HttpHandleOwners {
 public:
  // Each map goes from an id to the label of the window that owns it. Requests and bodies are
  // looked up separately, and an id in neither map's range of entries counts as not live.
  std::map<uint64_t, std::string> requests, bodies;
  std::optional<std::string> request_owner(uint64_t id) const override { return find(requests, id); }
  std::optional<std::string> body_owner(uint64_t id) const override { return find(bodies, id); }

 private:
  static std::optional<std::string> find(const std::map<uint64_t, std::string>& map, uint64_t id) {
    auto it = map.find(id);
    return it == map.end() ? std::nullopt : std::optional(it->second);
  }
};

TEST(Permissions, CallerMustBeAnInterfaceWindowOnTheEmbeddedPageWithTheToken) {
  struct Row {
    const char* label;
    const char* page;
    bool token;
    bool allowed;
  } rows[] = {
      {"main", kPage, true, true},
      {"main", "app://localhost/", true, true},
      {"main", "app://localhost/projects/7/permits?tab=open", true, true},
      {"window-1", kPage, true, true},
      {"window-12-1700000000", kPage, true, true},
      {"window-", kPage, true, true},  // "*" also matches nothing
      {"window-a/b", kPage, true, true},
      {"main", kPage, false, false},  // a frame without the token (e.g. a cross-origin iframe)
      {"window-1", kPage, false, false},
      {"window", kPage, true, false},
      {"windows-1", kPage, true, false},
      {"Window-1", kPage, true, false},
      {"xwindow-1", kPage, true, false},
      {"Main", kPage, true, false},
      {"main ", kPage, true, false},
      {"main2", kPage, true, false},
      {"", kPage, true, false},
      {"settings", kPage, true, false},
      {"main", "app://localhost", true, false},  // never seen from WebKit; refused all the same
      {"main", "app://other/index.html", true, false},
      {"main", "app://localhost.evil/index.html", true, false},
      {"main", "app://localhost:8080/index.html", true, false},
      {"main", "app://user@localhost/index.html", true, false},
      {"main", "https://localhost:8443/", true, false},
      {"main", "https://evil.com/app://localhost/", true, false},
      {"main", "about:blank", true, false},
      {"main", "", true, false},
      {"window-2", "http://localhost/", true, false},
  };
  UrlScopeCheck scope = local_scope();
  for (const auto& row : rows) {
    CallerInfo caller{row.label, row.page, row.token};
    // None of these calls carries an id, and no owners are given, so the ownership rule has
    // nothing to object to and the verdict depends on the caller alone.
    for (const char* command : {"app.version", "window.hide", "http.fetch_cancel"}) {
      std::string verdict = check_command(caller, command, json::object(), scope, nullptr);
      if (row.allowed) {
        EXPECT_EQ(verdict, "") << row.label << " " << row.page << " " << command;
      } else {
        // The text is the same whether the label, the page or the token was at fault, so a refused
        // caller is not told which one.
        EXPECT_EQ(verdict, std::string("command ") + command + " not allowed")
            << row.label << " " << row.page << " token=" << row.token;
      }
    }
  }
}

// The caller is a valid one, so each refusal is down to the command's name. Names are compared
// whole: "http.fetch" is granted, but "http.fetch_stream" and the pattern "http.fetch*" are not,
// and neither is "shell.open.extra" beside the granted "shell.open". Capitals and a trailing space
// are not forgiven either.
TEST(Permissions, CommandsOutsideTheGrantedTableAreRefused) {
  CallerInfo main{"main", kPage, true};
  UrlScopeCheck scope = local_scope();
  std::vector<std::string> refused(not_granted_commands().begin(), not_granted_commands().end());
  refused.insert(refused.end(), {"", "window", "window.", "window.set_focus ", "WINDOW.SHOW", "window.show2",
                                 "http.fetch_stream", "http.fetch*", "*", "fs.read_file", "shell.open.extra",
                                 "plugin:http|fetch"});
  for (const auto& command : refused) {
    // The table lookup and the full check must agree, so a name cannot be refused by one and
    // accepted by the other.
    EXPECT_FALSE(is_granted(command)) << command;
    EXPECT_EQ(check_command(main, command, json::object(), scope, nullptr),
              "command " + command + " not allowed");
  }
}

TEST(Permissions, GrantedTableIsConsistent) {
  std::set<std::string_view> seen;
  size_t total = 0;
  for (const auto& group : granted_commands()) {
    EXPECT_FALSE(group.commands.empty()) << group.facility;
    for (auto command : group.commands) {
      // insert() reports false for a name already present, which catches repeats across groups as
      // well as within one.
      EXPECT_TRUE(seen.insert(command).second) << "listed twice: " << command;
      EXPECT_TRUE(is_granted(command)) << command;
      ++total;
    }
  }
  size_t added = 0;
  for (const auto& group : granted_commands()) {
    // Groups are picked by their exact facility text. Renaming either one moves its commands into
    // the count below and breaks the test.
    if (group.facility == "HTTP streams" || group.facility == "files") added += group.commands.size();
  }
  // The number is fixed on purpose: granting or withdrawing a command in any other group fails
  // here until it is changed too.
  EXPECT_EQ(total - added, 131u) << "the capability grants 131 operations besides streams and files";
  // A command may not appear in both the granted and the refused lists.
  for (auto command : not_granted_commands()) EXPECT_FALSE(seen.contains(command)) << command;
  // The commands the interface is known to call.
  for (const char* used : {"http.stream_tickets", "http.stream_cancel", "http.download", "http.fetch_append_body",
                           "files.choose",
                           "files.slice", "files.release", "http.fetch", "http.fetch_send",
                           "http.fetch_read_body", "http.fetch_cancel",
                           "http.fetch_cancel_body", "shell.open", "notification.notify", "process.exit",
                           "process.restart", "webview.create_webview_window", "window.start_dragging",
                           "window.internal_toggle_maximize", "deep_link.get_current", "updater.check"}) {
    EXPECT_TRUE(is_granted(used)) << used;
  }
}

TEST(Permissions, FetchUrlMustBeInScope) {
  CallerInfo main{"main", kPage, true};
  UrlScopeCheck scope = local_scope();
  // A subdomain of the service host is in scope, here even without the port, while plain http is
  // refused although host and port match. The refusal quotes what was sent: 42 for a number,
  // "(missing)" when there is no url or the arguments are an array.
  struct Row {
    json args;
    std::string verdict;
  } rows[] = {
      {{{"url", "https://localhost:8443/api/me"}}, ""},
      {{{"url", "https://files.localhost/x"}}, ""},
      {{{"url", "http://localhost:8443/api/me"}},
       "url not allowed on the configured scope: http://localhost:8443/api/me"},
      {{{"url", "https://evil.com/"}}, "url not allowed on the configured scope: https://evil.com/"},
      {{{"url", 42}}, "url not allowed on the configured scope: 42"},
      {json::object(), "url not allowed on the configured scope: (missing)"},
      {json::array(), "url not allowed on the configured scope: (missing)"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(check_command(main, "http.fetch", row.args, scope, nullptr), row.verdict) << row.args.dump();

  // The caller check comes first: a refused window learns nothing about the scope.
  CallerInfo stranger{"popup", kPage, true};
  // The address is out of scope as well, yet the answer is the general refusal, without the
  // address or any word of the scope.
  EXPECT_EQ(check_command(stranger, "http.fetch", {{"url", "https://evil.com/"}}, scope, nullptr),
            "command http.fetch not allowed");
}

TEST(Permissions, RequestAndBodyIdsOnlyWorkFromTheWindowThatOwnsThem) {
  auto owners = std::make_shared<FakeOwners>();
  owners->requests = {{1, "main"}, {2, "window-3"}};
  owners->bodies = {{5, "main"}, {6, "window-3"}};
  // The policy does not keep the owners alive; the last check of this test depends on that.
  auto policy = make_command_policy(local_scope(), owners);
  CallerInfo main{"main", kPage, true};
  CallerInfo other{"window-3", kPage, true};

  struct Row {
    // A reference, so the two callers above must outlive the table.
    const CallerInfo& caller;
    const char* command;
    json args;
    bool allowed;
  } rows[] = {
      {main, "http.fetch_send", {{"rid", 1}}, true},
      {main, "http.fetch_cancel", {{"rid", 1}}, true},
      {main, "http.fetch_send", {{"rid", 2}}, false},
      {main, "http.fetch_cancel", {{"rid", 2}}, false},
      {other, "http.fetch_send", {{"rid", 2}}, true},
      {other, "http.fetch_send", {{"rid", 1}}, false},
      {main, "http.fetch_read_body", {{"bodyId", 5}}, true},
      {main, "http.fetch_read_body", {{"bodyId", 6}}, false},
      {main, "http.fetch_cancel_body", {{"bodyId", 6}}, false},
      {other, "http.fetch_read_body", {{"bodyId", 6}}, true},
      {other, "http.fetch_cancel_body", {{"bodyId", 5}}, false},
      // Not live: passed to the bridge, which answers that the id is unknown.
      {main, "http.fetch_send", {{"rid", 99}}, true},
      {main, "http.fetch_read_body", {{"bodyId", 99}}, true},
      // Malformed ids are the bridge's to reject with a clear message.
      {main, "http.fetch_send", {{"rid", "1"}}, true},
  };
  for (const auto& row : rows) {
    // An id that belongs to another window gets the same refusal as a command that is not granted,
    // so the answer does not reveal who owns it.
    std::string verdict = policy(row.caller, row.command, row.args);
    if (row.allowed) {
      EXPECT_EQ(verdict, "") << row.caller.window_label << " " << row.command << " " << row.args.dump();
    } else {
      EXPECT_EQ(verdict, std::string("command ") + row.command + " not allowed")
          << row.caller.window_label << " " << row.args.dump();
    }
  }

  // Once the bridge is gone its ids are no longer live.
  owners.reset();
  // For this same call the table above expects a refusal, because request 2 belongs to window-3.
  // With the owners destroyed there is nobody left to ask, so the policy lets it pass as it does
  // any id that is not live.
  EXPECT_EQ(policy(main, "http.fetch_send", {{"rid", 2}}), "");
}

// Adding a handler does not grant its command. The caller here has a valid label, page and token,
// so the refusal comes from window.set_focus not being in the granted table, and the handler's
// counter must stay at 0.
TEST(Permissions, RouterRefusesBeforeAnyHandlerRuns) {
  struct Reply : CommandReply {
    std::string error;
    bool resolved = false;
    void resolve(const json&) override { resolved = true; }
    void reject(const std::string& message) override { error = message; }
  };
  CommandRouter router;
  int handler_runs = 0;
  router.add("window.set_focus", [&](const CallerInfo&, const json&, CommandReplyPtr r) {
    ++handler_runs;
    r->resolve(nullptr);
  });
  // An empty weak pointer stands for a bridge that does not exist; the policy must still give
  // verdicts without one. It is set after the handler was added, so it has to apply to handlers
  // already registered.
  router.set_policy(make_command_policy(local_scope(), std::weak_ptr<const HttpHandleOwners>()));
  auto reply = std::make_shared<Reply>();
  router.dispatch({"main", kPage, true}, "window.set_focus", json::object(), reply);
  EXPECT_EQ(reply->error, "command window.set_focus not allowed");
  EXPECT_EQ(handler_runs, 0);
}

}  // namespace
}  // namespace mavoli
