#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "database.hpp"

namespace mavoli::service {

// Per-project sequential record numbers ("PTW-001", "PTW-002", ...), one sequence per project and record
// kind. The next value is taken inside the caller's transaction, in the same transaction that inserts the
// record, so two requests never receive the same number and a rolled-back insert gives its number back.
//
// Throws std::logic_error when `connection` is not inside a transaction.
std::int64_t next_sequence_value(Connection& connection, std::string_view project_id, std::string_view kind);
std::string next_record_number(Connection& connection, std::string_view project_id, std::string_view kind,
                               std::string_view prefix, int width = 3);

// "PTW" and 7 at width 3 give "PTW-007"; numbers wider than `width` are written in full.
std::string format_record_number(std::string_view prefix, std::int64_t value, int width = 3);

}  // namespace mavoli::service
