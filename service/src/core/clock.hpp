#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace mavoli::service {

// Seconds since the Unix epoch. Parts that depend on time take a Clock so tests can move it.
using Clock = std::function<std::int64_t()>;
std::int64_t system_now();

// "2025-03-04T05:06:07Z" for a Unix time, the form the service sends date-times in.
std::string iso_utc(std::int64_t unix_seconds);

}  // namespace mavoli::service
