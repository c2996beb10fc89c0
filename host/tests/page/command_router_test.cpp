/*
 * Checks that CommandRouter::dispatch() turns an exception from a handler or from the policy into
 * a rejected reply. Each test sets a policy, adds a handler for test.command, dispatches to it and
 * reads the answer off the RecordingReply it passed in. An empty string from the policy lets the
 * call through to the handler; an exception in the policy has to stop it before that.
 */
#include "command_router.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace mavoli {
namespace {

using nlohmann::json;

class RecordingReply : public CommandReply {
 public:
  void resolve(const json& value) override { resolved = value; }
  void reject(const std::string& message) override { rejected = message; }
  // Optionals keep "never answered" apart from "answered with JSON null". A second call overwrites
  // the first, so this type cannot show how often a reply was answered.
  std::optional<json> resolved;
  std::optional<std::string> rejected;
};

// Handlers that trip over what a page can send: the call is refused and nothing escapes dispatch().
TEST(CommandRouter, HandlerThatThrowsOnItsArgumentsRefusesTheCall) {
  struct Case {
    const char* what;
    json args;
    CommandHandler handler;
  };
  // Each handler throws while working out the argument of resolve(), so resolve() is never entered
  // and the rejection has to come from the router: dump() throws on the lone byte 0xE9,
  // get<std::string>() on a number, at() on an absent key or index.
  const std::vector<Case> cases = {
      {"text that is not UTF-8 written out", {{"title", std::string("caf\xE9")}},
       [](const CallerInfo&, const json& args, CommandReplyPtr reply) { reply->resolve(args.dump()); }},
      {"a number read as text", {{"title", 1e308}},
       [](const CallerInfo&, const json& args, CommandReplyPtr reply) {
         reply->resolve(args.at("title").get<std::string>());
       }},
      {"a missing field read with at()", json::object(),
       [](const CallerInfo&, const json& args, CommandReplyPtr reply) { reply->resolve(args.at("label")); }},
      {"an array indexed past its end", {{"items", json::array()}},
       [](const CallerInfo&, const json& args, CommandReplyPtr reply) { reply->resolve(args["items"].at(3)); }},
  };
  for (const Case& c : cases) {
    CommandRouter router;
    router.set_policy([](const CallerInfo&, std::string_view, const json&) { return std::string(); });
    router.add("test.command", c.handler);
    auto reply = std::make_shared<RecordingReply>();
    EXPECT_NO_THROW(router.dispatch(CallerInfo{"main", "app://localhost/", true}, "test.command", c.args, reply))
        << c.what;
    EXPECT_FALSE(reply->resolved.has_value()) << c.what;
    EXPECT_EQ(reply->rejected.value_or("(no answer)"),
              "command test.command refused: its arguments could not be handled")
        << c.what;
  }
}

TEST(CommandRouter, PolicyThatThrowsRefusesTheCall) {
  CommandRouter router;
  // With {"url", 7} the conversion to a string throws, so the policy gives no verdict at all.
  router.set_policy([](const CallerInfo&, std::string_view, const json& args) {
    return args.at("url").get<std::string>().empty() ? "no url" : "";
  });
  bool ran = false;
  router.add("test.command", [&ran](const CallerInfo&, const json&, CommandReplyPtr reply) {
    ran = true;
    reply->resolve(nullptr);
  });
  auto reply = std::make_shared<RecordingReply>();
  EXPECT_NO_THROW(router.dispatch(CallerInfo{"main", "app://localhost/", true}, "test.command", {{"url", 7}}, reply));
  EXPECT_FALSE(ran);
  EXPECT_TRUE(reply->rejected.has_value());
}

}  // namespace
}  // namespace mavoli
