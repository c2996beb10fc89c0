// The host's own diagnostics: one line per event on standard error, prefixed with the program name
// so they stand out among the web engine's output. Never pass secrets (tokens, cookies) here.
#pragma once

#include <string_view>

namespace mavoli {

void log_line(std::string_view message);

}  // namespace mavoli
