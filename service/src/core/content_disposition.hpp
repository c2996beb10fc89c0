#pragma once

#include <string>
#include <string_view>

namespace mavoli::service {

// A Content-Disposition header value for a stored file sent `inline` or as an `attachment`, naming it
// `file_name`: an ASCII `filename` (quotes, backslashes, control and non-ASCII characters replaced by "_") and
// `filename*` with the UTF-8 name percent-encoded, so no name can break out of the header or smuggle another.
std::string content_disposition(bool attachment, std::string_view file_name);

}  // namespace mavoli::service
