// Runs blocking work (hashing a package, copying it into place) on a GLib worker thread and hands
// the result back on the main context of the thread that started it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace mavoli {

// `done` runs on the thread-default main context of the caller once `work` has returned.
void run_in_worker_thread(std::function<void()> work, std::function<void()> done);

template <class Result, class Work, class Done>
void run_in_worker_thread_with_result(Work work, Done done) {
  auto result = std::make_shared<std::optional<Result>>();
  run_in_worker_thread([work = std::move(work), result]() mutable { result->emplace(work()); },
                       [done = std::move(done), result]() mutable { done(std::move(**result)); });
}

}  // namespace mavoli
