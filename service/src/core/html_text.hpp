#pragma once

#include <string>
#include <string_view>

namespace mavoli::service {

// Text made safe to place between HTML tags or inside a quoted attribute.
std::string html_escape(std::string_view text);

}  // namespace mavoli::service
