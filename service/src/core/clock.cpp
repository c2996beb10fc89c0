/*
 * Reads the system clock as whole seconds and formats such a count as UTC text, using gmtime_r so
 * concurrent callers share no static buffer.
 */
#include "clock.hpp"

#include <chrono>
#include <ctime>

namespace mavoli::service {

std::int64_t system_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string iso_utc(std::int64_t unix_seconds) {
  const std::time_t time = static_cast<std::time_t>(unix_seconds);
  std::tm parts{};
  gmtime_r(&time, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

}  // namespace mavoli::service
