// shell.open: only mail, phone and web links reach the desktop's URL handler.
#include <gtest/gtest.h>

#include <vector>

#include "bridge_test_support.h"
#include "shell_open.h"

namespace mavoli {
namespace {

using nlohmann::json;
using namespace mavoli::testing;

TEST(ShellOpen, ScopeTable) {
  struct Row {
    const char* url;
    bool allowed;
  } rows[] = {
      {"https://mavoli.com/docs", true},
      {"http://example.org", true},
      {"https://x.y", true},
      {"mailto:support@mavoli.com", true},
      {"mailto:a?subject=Bug", true},
      {"tel:0400123456", true},
      {"tel:+61400123456", false},  // "\w" does not take "+"
      {"https://a", false},         // at least one character must follow the first word
      {"mailto:a", false},
      {"https://", false},
      {"https:///etc/passwd", false},
      {"https://-x.com", false},
      {"HTTPS://mavoli.com", false},  // the rule is case-sensitive
      {"Mailto:x@y.z", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)//https://x", false},
      {"data:text/html,<b>x</b>", false},
      {"app://localhost/index.html", false},
      {"ftp://mavoli.com/file", false},
      {"smb://server/share", false},
      {" https://mavoli.com", false},
      {"/usr/bin/xterm", false},
      {"xterm -e sh", false},
      {"", false},
      {"mavoli://oauth-callback?token=1", false},
  };
  for (const auto& row : rows) EXPECT_EQ(shell_open_allowed(row.url), row.allowed) << row.url;
}

// The launcher is replaced by a function that notes the address and answers at once, so no real
// program starts and the exact set of launched links can be compared.
TEST(ShellOpen, CommandLaunchesOnlyWhatTheScopeAllows) {
  std::vector<std::string> launched;
  // Captured by reference, so setting it later changes how the already registered launcher
  // answers.
  bool launcher_fails = false;
  CommandRouter router;
  router.set_policy([](const CallerInfo&, std::string_view, const json&) { return std::string(); });
  register_shell_commands(router, [&](const std::string& url, std::function<void(Status)> done) {
    // Noted before the result is chosen, so this lists attempts, including ones that then fail.
    launched.push_back(url);
    done(launcher_fails ? Status(Failure{"no handler"}) : Status());
  });
  CallerInfo main{"main", "app://localhost/index.html", true};

  struct Row {
    json args;
    std::string error;  // empty when it opens
  } rows[] = {
      {{{"path", "https://mavoli.com/help"}}, ""},
      {{{"path", "mailto:support@mavoli.com"}}, ""},
      {{{"path", "file:///etc/passwd"}}, "url not allowed on the shell open scope: file:///etc/passwd"},
      {{{"path", "https://mavoli.com"}, {"with", "firefox"}},
       "opening with a chosen program is not supported"},
      {{{"path", 5}}, "shell.open expects {path}"},
      {json::object(), "shell.open expects {path}"},
  };
  for (const auto& row : rows) {
    Outcome outcome = call(router, main, "shell.open", row.args);
    // The error text doubles as the expected result: an empty one means the call must succeed.
    EXPECT_EQ(outcome.ok, row.error.empty()) << row.args.dump();
    EXPECT_EQ(outcome.error, row.error) << row.args.dump();
  }
  // Refused rows must not have reached the launcher at all. The row with "with" matters most here,
  // since its address alone would be allowed.
  EXPECT_EQ(launched, (std::vector<std::string>{"https://mavoli.com/help", "mailto:support@mavoli.com"}));

  // The scope now passes and the launcher itself fails. Its reason "no handler" has to come back
  // to the caller behind a fixed prefix.
  launcher_fails = true;
  Outcome failed = call(router, main, "shell.open", {{"path", "https://mavoli.com/x"}});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error, "could not open the link: no handler");
}

}  // namespace
}  // namespace mavoli
