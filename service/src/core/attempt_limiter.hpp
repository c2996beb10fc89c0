#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "clock.hpp"

namespace mavoli::service {

// How often one action may be tried by one subject (an e-mail address, a user, a remote address): at most
// `limit` attempts in any `window_seconds` long stretch.
struct AttemptRule {
  std::string_view action;
  std::size_t limit;
  std::int64_t window_seconds;
};

// Counts attempts per action and subject over a sliding window, in memory (a restart forgets them, which
// costs an attacker nothing they could not get by waiting a window). Shared by every request thread.
class AttemptLimiter {
 public:
  explicit AttemptLimiter(Clock clock = system_now) : clock_(std::move(clock)) {}

  // Seconds until `subject` may try `rule.action` again; 0 when it may now.
  std::int64_t retry_after(const AttemptRule& rule, std::string_view subject);

  // Counts one attempt.
  void record(const AttemptRule& rule, std::string_view subject);

  // For actions where every attempt counts: HttpError 429 with `Retry-After` when the subject has used up
  // the rule, else counts this attempt.
  void take(const AttemptRule& rule, std::string_view subject);

  // HttpError 429 with `Retry-After` when the subject has used up the rule; counts nothing (for actions where
  // only failures count, recorded afterwards).
  void require_allowed(const AttemptRule& rule, std::string_view subject);

 private:
  struct Attempts {
    std::int64_t window_seconds = 0;
    std::deque<std::int64_t> times;  // oldest first
  };
  static std::string key_of(const AttemptRule& rule, std::string_view subject);
  std::int64_t retry_after_locked(const AttemptRule& rule, std::string_view subject, std::int64_t now);
  void push_locked(const AttemptRule& rule, std::string_view subject, std::int64_t now);
  void forget_expired_locked(std::int64_t now);

  Clock clock_;
  std::mutex mutex_;
  std::unordered_map<std::string, Attempts> attempts_;
  std::size_t records_since_sweep_ = 0;
};

[[noreturn]] void throw_too_many_attempts(std::int64_t retry_after_seconds);

}  // namespace mavoli::service
