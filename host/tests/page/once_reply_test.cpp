/*
 * Checks that an OnceReply hands exactly one outcome to its sink, whether it is answered several
 * times, never, or from several threads at once. The tests pass a sink that records or counts, let
 * the reply go out of scope, and then look at what arrived. Destroying an unanswered reply counts
 * as a rejection, so the scope's end is part of what is tested.
 */
#include "once_reply.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace mavoli {
namespace {

struct Recorder {
  std::vector<ReplyOutcome> outcomes;
  OnceReply::Sink sink() {
    // The sink keeps a pointer to this Recorder, which must therefore outlive the reply and not be
    // moved.
    return [this](ReplyOutcome outcome) { outcomes.push_back(std::move(outcome)); };
  }
};

TEST(OnceReply, TheFirstAnswerWins) {
  Recorder recorder;
  {
    OnceReply reply(recorder.sink());
    reply.resolve({{"ok", true}});
    reply.reject("late");
    reply.resolve(2);
  }
  ASSERT_EQ(recorder.outcomes.size(), 1u);
  EXPECT_TRUE(recorder.outcomes[0].resolved);
  EXPECT_EQ(recorder.outcomes[0].value, nlohmann::json({{"ok", true}}));

  Recorder rejected;
  {
    OnceReply reply(rejected.sink());
    reply.reject("window main not found");
    reply.resolve(1);
  }
  ASSERT_EQ(rejected.outcomes.size(), 1u);
  EXPECT_FALSE(rejected.outcomes[0].resolved);
  EXPECT_EQ(rejected.outcomes[0].error, "window main not found");
}

TEST(OnceReply, AReplyDroppedUnansweredRejects) {
  Recorder recorder;
  { auto reply = std::make_shared<OnceReply>(recorder.sink()); }
  ASSERT_EQ(recorder.outcomes.size(), 1u);
  EXPECT_FALSE(recorder.outcomes[0].resolved);
  EXPECT_EQ(recorder.outcomes[0].error, kDroppedCommandMessage);
}

TEST(OnceReply, RacingAnswersFromManyThreadsDeliverOnce) {
  std::atomic<int> deliveries{0};
  for (int round = 0; round < 50; ++round) {
    auto reply = std::make_shared<OnceReply>([&](ReplyOutcome) { deliveries.fetch_add(1); });
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
      // Each thread holds its own shared pointer. Per round, threads 1 and 3 resolve while 0 and 2
      // reject, so 200 answers must give 50 deliveries.
      threads.emplace_back([reply, i] {
        if (i % 2) {
          reply->resolve(i);
        } else {
          reply->reject("x");
        }
      });
    }
    for (auto& thread : threads) thread.join();
  }
  EXPECT_EQ(deliveries.load(), 50);
}

}  // namespace
}  // namespace mavoli
