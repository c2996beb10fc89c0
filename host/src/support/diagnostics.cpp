/*
 * Prints prefixed messages to standard error by length, needing no terminating NUL.
 */
#include "diagnostics.h"

#include <cstdio>

namespace mavoli {

void log_line(std::string_view message) {
  std::fprintf(stderr, "mavoli: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
}

}  // namespace mavoli
