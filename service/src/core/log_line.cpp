/*
 * Builds the complete line before taking the lock, so threads wait for each other only during the
 * write and flush.
 */
#include "log_line.hpp"

#include <cstdio>
#include <mutex>
#include <string>

namespace mavoli::service {

void log_line(std::string_view topic, std::string_view text) {
  static std::mutex mutex;
  std::string line;
  // The 4 covers "[", "] " and the line break.
  line.reserve(topic.size() + text.size() + 4);
  line += '[';
  line += topic;
  line += "] ";
  for (char c : text) line += (c == '\n' || c == '\r') ? ' ' : c;  // one event, one line
  line += '\n';
  std::lock_guard lock(mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace mavoli::service
