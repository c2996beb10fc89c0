// The attempt limiter on a clock the test moves: how many attempts fit in the sliding window, when the next
// one is allowed, and that subjects and actions are counted apart.

#include "core/attempt_limiter.hpp"

#include <gtest/gtest.h>

#include "core/http_error.hpp"

namespace mavoli::service {
namespace {

TEST(AttemptLimiter, CountsASlidingWindowPerActionAndSubject) {
  std::int64_t now = 1'000'000;
  AttemptLimiter limiter([&] { return now; });
  constexpr AttemptRule kRule{"sign-in", 3, 60};
  constexpr AttemptRule kOther{"reset", 3, 60};

  struct Step {
    std::int64_t at;          // seconds after the start
    bool record;              // count an attempt of "ann" at that time
    std::int64_t retry_after; // what "ann" is told afterwards
  };
  const Step steps[] = {
      {0, true, 0},    {10, true, 0},
      {20, true, 40},  // the third fills the window; the first leaves it at 60
      {59, false, 1},  {60, false, 0},
      {61, true, 9},   // attempts at 10, 20, 61: the one at 10 leaves at 70
      {130, false, 0},
  };
  for (const auto& step : steps) {
    now = 1'000'000 + step.at;
    if (step.record) limiter.record(kRule, "ann");
    EXPECT_EQ(limiter.retry_after(kRule, "ann"), step.retry_after) << "at " << step.at;
    EXPECT_EQ(limiter.retry_after(kRule, "bob"), 0) << "another subject is counted apart";
    EXPECT_EQ(limiter.retry_after(kOther, "ann"), 0) << "another action is counted apart";
  }
}

TEST(AttemptLimiter, TakeRefusesWith429AndRetryAfterWithoutCountingTheRefusal) {
  std::int64_t now = 500;
  AttemptLimiter limiter([&] { return now; });
  constexpr AttemptRule kCoolDown{"send-code", 1, 60};
  limiter.take(kCoolDown, "ann@site.example");
  now += 30;
  try {
    limiter.take(kCoolDown, "ann@site.example");
    FAIL() << "a second code within the cool-down was allowed";
  } catch (const HttpError& error) {
    EXPECT_EQ(error.status(), 429);
    ASSERT_EQ(error.headers().size(), 1u);
    EXPECT_EQ(error.headers()[0], (std::pair<std::string, std::string>{"Retry-After", "30"}));
  }
  // Refused attempts do not push the wait further out.
  now += 30;
  EXPECT_NO_THROW(limiter.take(kCoolDown, "ann@site.example"));
  EXPECT_THROW(limiter.require_allowed(kCoolDown, "ann@site.example"), HttpError);
}

}  // namespace
}  // namespace mavoli::service
