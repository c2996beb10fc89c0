/*
 * Checks three independent pieces of the service core without starting a server: the outbox that
 * records mail and text messages, the escaping of text for HTML, and the parsing of command line
 * options. The outbox test works on a migrated SQLite file in a temporary folder and passes the
 * connection into each call. The option tests hand the parser their own lookup function for
 * environment variables, so the settings of the machine running them do not influence the result.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/html_text.hpp"
#include "core/outbox.hpp"
#include "core/service_options.hpp"
#include "service_test_support.hpp"

namespace mavoli::service {
namespace {

using testing::TemporaryFolder;

TEST(Outbox, StoresMessagesAndListsNewestFirstPerRecipient) {
  // Declared before the connection, so it is destroyed after it and the folder outlives the open
  // database inside it.
  TemporaryFolder folder;
  auto connection = testing::open_migrated(folder.path() / "db.sqlite");
  const Outbox outbox;
  outbox.send(connection, OutboxChannel::Email, "liam.oconnor@harbourside.example", "Verify your email",
              "Code 123456");
  outbox.send(connection, OutboxChannel::Sms, "0438214775", "", "Permit PTW-001 approved");
  outbox.send(connection, OutboxChannel::Email, "liam.oconnor@harbourside.example", "Reset your password",
              "Code 654321");

  // Without a recipient nothing is filtered out. Index 0 is the message sent last and index 2 the
  // one sent first.
  const auto all = outbox.list(connection, std::nullopt);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].subject, "Reset your password");
  EXPECT_EQ(all[1].channel, "sms");
  EXPECT_EQ(all[2].body, "Code 123456");

  // The address is matched without regard to letter case, which leaves two of the three messages.
  const auto liam = outbox.list(connection, std::string("LIAM.OConnor@harbourside.example"));
  ASSERT_EQ(liam.size(), 2u);
  EXPECT_GT(liam[0].id, liam[1].id);
  // The text has to be treated as an ordinary address that nobody has. Pasted into the SQL
  // statement, its OR 1=1 would match all rows.
  EXPECT_TRUE(outbox.list(connection, std::string("' OR 1=1 --")).empty());
}

TEST(HtmlText, EscapesEveryMarkupCharacter) {
  // Each character is escaped exactly once. Replacing "&" after "<" would turn "&lt;" into
  // "&amp;lt;" and fail here.
  EXPECT_EQ(html_escape("<script>alert('x') & \"y\"</script>"),
            "&lt;script&gt;alert(&#39;x&#39;) &amp; &quot;y&quot;&lt;/script&gt;");
  EXPECT_EQ(html_escape("plain text"), "plain text");
}

TEST(ServiceOptions, ParsesTheCommandLine) {
  const std::map<std::string, std::string> environment = {{"HOME", "/home/site"}};
  // Knows only HOME, so the demo password variable counts as unset and the built-in default
  // applies below.
  const auto lookup = [&](const char* name) -> std::optional<std::string> {
    const auto it = environment.find(name);
    return it == environment.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  const auto parse = [&](std::vector<std::string> arguments) {
    return parse_service_options(arguments, lookup);
  };

  const auto defaults = parse({});
  ASSERT_TRUE(defaults.ok());
  EXPECT_EQ(defaults->address, "127.0.0.1");
  EXPECT_EQ(defaults->port, 8443);
  EXPECT_EQ(defaults->seed, SeedMode::None);
  EXPECT_EQ(defaults->demo_password, "Mavoli-Demo-1");
  EXPECT_EQ(defaults->data_dir, "/home/site/.local/share/mavoli-service");
  EXPECT_FALSE(defaults->dev_endpoints_enabled());
  EXPECT_EQ(defaults->storage_limit_bytes, kDefaultStorageLimitBytes);

  // Mixes both spellings, "--port=0" and "--port" style pairs with a separate value. Port 0 is
  // valid, the lowest value accepted.
  const auto full = parse({"--data-dir", "/tmp/d", "--port=0", "--seed", "demo", "--reset", "--web-root",
                           "client/build", "--address", "0.0.0.0", "--demo-password", "S3cret!"});
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(full->data_dir, "/tmp/d");
  EXPECT_EQ(full->port, 0);
  EXPECT_EQ(full->seed, SeedMode::Demo);
  EXPECT_TRUE(full->reset);
  EXPECT_EQ(full->web_root, std::filesystem::path("client/build"));
  EXPECT_EQ(full->address, "0.0.0.0");
  EXPECT_EQ(full->demo_password, "S3cret!");
  EXPECT_TRUE(full->dev_endpoints_enabled()) << "the demonstration data brings the development pages";

  const auto development = parse({"--seed", "empty", "--dev-endpoints", "--storage-limit-mib", "5"});
  ASSERT_TRUE(development.ok());
  EXPECT_TRUE(development->dev_endpoints_enabled());
  // Given in MiB but kept in bytes: 5 * 1024 * 1024 = 5242880.
  EXPECT_EQ(development->storage_limit_bytes, 5u * 1024 * 1024);
  // Unlike the demo seed, the empty seed does not switch the development pages on by itself.
  EXPECT_FALSE(parse({"--seed", "empty"})->dev_endpoints_enabled());

  // Covers numbers out of range or with trailing characters, a missing value, a value given to a
  // plain switch, an unknown option and a stray word. A storage limit of 0 is refused, although
  // port 0 is allowed.
  const std::vector<std::vector<std::string>> refused = {
      {"--port", "70000"}, {"--port", "-1"}, {"--port", "84x"}, {"--seed", "lots"},
      {"--data-dir"},      {"--reset=yes"},  {"--unknown"},     {"stray"},
      {"--dev-endpoints=1"}, {"--storage-limit-mib", "0"}, {"--storage-limit-mib", "1e3"},
  };
  for (const auto& arguments : refused) {
    EXPECT_FALSE(parse(arguments).ok()) << ::testing::PrintToString(arguments);
  }
}

TEST(ServiceOptions, DemoPasswordComesFromOptionThenEnvironmentThenDefault) {
  const auto with_variable = [](const char* name) -> std::optional<std::string> {
    if (std::string(name) == kDemoPasswordVariable) return "From-Env-1";
    return std::nullopt;
  };
  EXPECT_EQ(parse_service_options({}, with_variable)->demo_password, "From-Env-1");
  // The variable is still set here, so this shows that the option wins over it.
  EXPECT_EQ(parse_service_options({"--demo-password", "Flag-2"}, with_variable)->demo_password, "Flag-2");
}

}  // namespace
}  // namespace mavoli::service
