/*
 * Counts records per project and kind in record_sequences and formats the count as a number with a
 * prefix. next_record_number() joins the two steps, and callers that need the bare value can take
 * them one by one. The counter row is the only state, so the value stands or falls with the
 * caller's transaction.
 */
#include "record_numbering.hpp"

#include <stdexcept>

namespace mavoli::service {

std::int64_t next_sequence_value(Connection& connection, std::string_view project_id, std::string_view kind) {
  if (!connection.in_transaction()) {
    throw std::logic_error("record numbers must be taken inside the transaction that stores the record");
  }
  // Without a row the insert stores and returns 1; with last_value at 6 the conflict branch stores
  // and returns 7.
  auto statement = connection.prepare(
      "INSERT INTO record_sequences (project_id, kind, last_value) VALUES (?1, ?2, 1) "
      "ON CONFLICT (project_id, kind) DO UPDATE SET last_value = last_value + 1 "
      "RETURNING last_value");
  statement.bind_all(project_id, kind);
  if (!statement.step()) throw DatabaseError(SQLITE_ERROR, "record sequence returned no value");
  const std::int64_t value = statement.integer(0);
  statement.run();  // finish the statement so the write is complete before the caller goes on
  return value;
}

std::string next_record_number(Connection& connection, std::string_view project_id, std::string_view kind,
                               std::string_view prefix, int width) {
  return format_record_number(prefix, next_sequence_value(connection, project_id, kind), width);
}

std::string format_record_number(std::string_view prefix, std::int64_t value, int width) {
  std::string digits = std::to_string(value);
  // 7 at width 3 gets two zeros, 1234 gets none. The test also keeps the unsigned subtraction from
  // wrapping.
  if (static_cast<int>(digits.size()) < width)
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  std::string number(prefix);
  number += '-';
  number += digits;
  return number;
}

}  // namespace mavoli::service
