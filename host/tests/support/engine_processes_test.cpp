#include "engine_processes.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace mavoli {
namespace {

using namespace std::chrono_literals;

// A child that names itself `name` (as the engine's helpers are named) and waits to be stopped.
pid_t start_child_named(const char* name) {
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_NAME, name);
    for (;;) pause();
  }
  return pid;
}

bool contains(const std::vector<pid_t>& pids, pid_t pid) {
  return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

// Waits (bounded) for the name the child gives itself to show.
std::vector<pid_t> helpers_once_named(pid_t helper) {
  std::vector<pid_t> found;
  for (int i = 0; i < 200 && !contains(found = engine_helper_ids(), helper); ++i) usleep(5000);
  return found;
}

TEST(EngineProcesses, OnlyTheEnginesHelpersAreWaitedForAndAnEndedOneCountsBeforeItIsCollected) {
  pid_t helper = start_child_named("WebKitNetworkPr");
  pid_t installer = start_child_named("apt-get");
  ASSERT_GT(helper, 0);
  ASSERT_GT(installer, 0);

  std::vector<pid_t> helpers = helpers_once_named(helper);
  EXPECT_TRUE(contains(helpers, helper));
  EXPECT_FALSE(contains(helpers, installer));

  EXPECT_FALSE(wait_for_processes_to_end({helper}, 50ms)) << "a running helper is not reported ended";

  // Ended but not yet collected by its parent: its files are closed, so it no longer counts.
  kill(helper, SIGKILL);
  EXPECT_TRUE(wait_for_processes_to_end({helper}, 5s));
  EXPECT_FALSE(contains(engine_helper_ids(), helper));

  kill(installer, SIGKILL);
  waitpid(helper, nullptr, 0);
  waitpid(installer, nullptr, 0);
  EXPECT_TRUE(wait_for_processes_to_end({helper, installer}, 0ms)) << "collected processes have ended";
}

}  // namespace
}  // namespace mavoli
