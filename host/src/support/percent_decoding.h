// Percent-decoding for addresses the host answers (the app:// scheme's paths).
#pragma once

#include <string>
#include <string_view>

#include "expected.h"

namespace mavoli {

// Decodes every "%XX" once ("%252e" gives the literal "%2e"). A broken escape or a NUL byte fails
// the whole text rather than being guessed at.
Expected<std::string> percent_decode(std::string_view text);

}  // namespace mavoli
