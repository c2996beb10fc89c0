#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mavoli::service {

// Government company identifiers are typed with spaces, dashes and dots ("51 824 753-556"); they are
// compared, searched and stored without them.
std::string cleaned_business_number(std::string_view text);

inline constexpr std::size_t kMaxBusinessNumberLength = 49;

}  // namespace mavoli::service
