#pragma once

#include <string_view>

namespace mavoli::service {

// Writes one diagnostic line to stderr, "[topic] text", whole even when several request threads log at once.
// Callers never pass secrets (passwords, tokens, codes, cookie values).
void log_line(std::string_view topic, std::string_view text);

}  // namespace mavoli::service
