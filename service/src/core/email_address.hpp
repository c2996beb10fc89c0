#pragma once

#include <string>
#include <string_view>

namespace mavoli::service {

// Addresses are compared and stored trimmed and in lower case, as the sign-in form sends them.
std::string normalise_email(std::string_view text);

// A plain address: local part of letters, digits and . _ % + -, '@', dot-separated domain labels of letters,
// digits and '-', ending in a label of at least two letters.
bool is_valid_email(std::string_view email);

}  // namespace mavoli::service
