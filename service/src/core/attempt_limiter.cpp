#include "attempt_limiter.hpp"

#include <algorithm>

#include "http_error.hpp"

namespace mavoli::service {
namespace {

// Every this many recorded attempts the subjects whose attempts have all left their window are dropped, so
// a stream of made-up subjects cannot grow the table without end.
constexpr std::size_t kSweepEvery = 1024;

void drop_older_than(std::deque<std::int64_t>& times, std::int64_t oldest_kept) {
  while (!times.empty() && times.front() <= oldest_kept) times.pop_front();
}

}  // namespace

std::string AttemptLimiter::key_of(const AttemptRule& rule, std::string_view subject) {
  std::string key(rule.action);
  key += '\n';
  key += subject;
  return key;
}

std::int64_t AttemptLimiter::retry_after_locked(const AttemptRule& rule, std::string_view subject,
                                                std::int64_t now) {
  const auto it = attempts_.find(key_of(rule, subject));
  if (it == attempts_.end()) return 0;
  auto& times = it->second.times;
  drop_older_than(times, now - rule.window_seconds);
  if (times.size() < rule.limit) return 0;
  // The attempt that frees a place is the one `limit` places from the end leaving the window.
  const auto freeing = times[times.size() - rule.limit];
  return std::max<std::int64_t>(1, freeing + rule.window_seconds - now);
}

void AttemptLimiter::forget_expired_locked(std::int64_t now) {
  for (auto it = attempts_.begin(); it != attempts_.end();) {
    drop_older_than(it->second.times, now - it->second.window_seconds);
    it = it->second.times.empty() ? attempts_.erase(it) : std::next(it);
  }
}

std::int64_t AttemptLimiter::retry_after(const AttemptRule& rule, std::string_view subject) {
  std::lock_guard lock(mutex_);
  return retry_after_locked(rule, subject, clock_());
}

void AttemptLimiter::push_locked(const AttemptRule& rule, std::string_view subject, std::int64_t now) {
  if (++records_since_sweep_ >= kSweepEvery) {
    records_since_sweep_ = 0;
    forget_expired_locked(now);
  }
  auto& attempts = attempts_[key_of(rule, subject)];
  attempts.window_seconds = rule.window_seconds;
  attempts.times.push_back(now);
  // Only the newest `limit` attempts can ever decide an answer.
  while (attempts.times.size() > rule.limit) attempts.times.pop_front();
}

void AttemptLimiter::record(const AttemptRule& rule, std::string_view subject) {
  std::lock_guard lock(mutex_);
  push_locked(rule, subject, clock_());
}

void AttemptLimiter::take(const AttemptRule& rule, std::string_view subject) {
  std::lock_guard lock(mutex_);
  const auto now = clock_();
  if (const auto wait = retry_after_locked(rule, subject, now); wait > 0) throw_too_many_attempts(wait);
  push_locked(rule, subject, now);
}

void AttemptLimiter::require_allowed(const AttemptRule& rule, std::string_view subject) {
  if (const auto wait = retry_after(rule, subject); wait > 0) throw_too_many_attempts(wait);
}

void throw_too_many_attempts(std::int64_t retry_after_seconds) {
  const auto minutes = (retry_after_seconds + 59) / 60;
  throw HttpError(429, "Too many attempts. Please try again later.",
                  "Try again in " + std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes"))
      .with_header("Retry-After", std::to_string(retry_after_seconds));
}

}  // namespace mavoli::service
