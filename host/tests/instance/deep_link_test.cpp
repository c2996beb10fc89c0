#include "deep_link.h"

#include <gtest/gtest.h>

#include "second_launch.h"

namespace mavoli {
namespace {

using Args = std::vector<std::string>;

// Order and duplicates are kept: a, b, a comes back as a, b, a, with the flag between them
// dropped.
TEST(SecondLaunch, EmitsArgumentsBeginningWithTheExactLinkPrefix) {
  const std::vector<std::pair<Args, Args>> cases = {
      {{"/usr/bin/mavoli"}, {}},
      {{"mavoli", "mavoli://auth/native-callback?token=abc"}, {"mavoli://auth/native-callback?token=abc"}},
      {{"mavoli", "mavoli:/x"}, {}},
      {{"mavoli", "MAVOLI://x"}, {}},
      {{"mavoli", "Mavoli://x"}, {}},
      {{"mavoli", "mavoli://"}, {"mavoli://"}},  // exactly the 9 bytes
      {{"mavoli", "mavoli:/"}, {}},
      {{"mavoli", "mavoli"}, {}},
      {{"mavoli", " mavoli://x"}, {}},
      {{"mavoli", "https://mavoli.example"}, {}},
      {{"mavoli", "mavoli://a", "--flag", "mavoli://b", "mavoli://a"},
       {"mavoli://a", "mavoli://b", "mavoli://a"}},
  };
  for (const auto& [argv, expected] : cases) {
    EXPECT_EQ(deep_link_event_arguments(argv, "mavoli://"), expected) << argv.back();
  }
}

// The scheme matches in any case and comes back in lower case, while "Org" and the escape "%20"
// stay as written. "mavolix" shows that the whole scheme must match, not just its beginning.
TEST(DeepLink, ParsesOnlyUrlsOfTheScheme) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"mavoli://auth/native-callback?token=a%20b", "mavoli://auth/native-callback?token=a%20b"},
      {"MAVOLI://Org/1", "mavoli://Org/1"},
      {"mavoli:/x", "mavoli:/x"},
      {"https://mavoli.example/x", std::nullopt},
      {"mavolix://x", std::nullopt},
      {"not a link", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_deep_link(text, "mavoli"), expected) << text;
}

// The program name counts as the first entry, so a link is taken only from a list of exactly two.
// With two links neither is chosen.
TEST(DeepLink, ALaunchCarriesALinkOnlyAsItsSingleArgument) {
  const std::vector<std::pair<Args, std::optional<std::string>>> cases = {
      {{"mavoli", "mavoli://open?id=7"}, "mavoli://open?id=7"}, {{"mavoli"}, std::nullopt},
      {{"mavoli", "mavoli://a", "mavoli://b"}, std::nullopt},   {{"mavoli", "--flag"}, std::nullopt},
      {{"mavoli", "https://x.example"}, std::nullopt},
  };
  for (const auto& [argv, expected] : cases)
    EXPECT_EQ(launch_deep_link(argv, "mavoli"), expected) << argv.size();
}

}  // namespace
}  // namespace mavoli
