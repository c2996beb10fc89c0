/*
 * Reads, numbers and moves project records with SQL put together from a table name and bound
 * values. Names that come in through a RecordTable or a column list pass require_sql_names()
 * before they are spliced in; ids, statuses and comments are bound. insert_numbered() and
 * apply_status_change() each open a transaction and commit as their last database step, so an
 * exception on the way leaves before the commit.
 */
#include "project_records.hpp"

#include <stdexcept>

#include "http_error.hpp"
#include "record_numbering.hpp"

namespace mavoli::service {
namespace {

// Table names and column lists are spliced into SQL text, so they must be the code's own plain names.
void require_sql_names(std::string_view text) {
  for (const char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == ',' || c == ' ' ||
                       c == '.';
    if (!plain) throw std::logic_error("not a plain SQL name list: " + std::string(text));
  }
  if (text.empty()) throw std::logic_error("an empty SQL name");
}

// The organisation's counterpart of next_sequence_value(): the first call for an organisation and
// kind stores 1, later calls add one to the stored value. It does not check for a transaction
// itself; insert_numbered() has opened one by then.
std::int64_t next_organisation_value(Connection& db, std::string_view organisation_id, std::string_view kind) {
  auto statement = db.prepare(
      "INSERT INTO organisation_record_sequences (organisation_id, kind, last_value) VALUES (?1, ?2, 1) "
      "ON CONFLICT (organisation_id, kind) DO UPDATE SET last_value = last_value + 1 RETURNING last_value");
  statement.bind_all(organisation_id, kind);
  if (!statement.step()) throw DatabaseError(SQLITE_ERROR, "record sequence returned no value");
  const auto value = statement.integer(0);
  statement.run();
  return value;
}

}  // namespace

Statement load_project_record(Connection& db, const RecordTable& table, std::string_view columns,
                              std::string_view project_id, std::string_view record_id) {
  require_sql_names(table.table);
  require_sql_names(columns);
  auto statement = db.prepare("SELECT " + std::string(columns) + " FROM " + std::string(table.table) +
                              " WHERE id = ?1 AND project_id = ?2");
  statement.bind_all(record_id, project_id);
  if (!statement.step()) throw HttpError(404, "Record not found");
  // The statement is already on its row, so the caller reads columns at once, without another
  // step().
  return statement;
}

nlohmann::json register_with_flags(nlohmann::json records, const RecordFlags& flags) {
  if (!records.is_array()) throw std::logic_error("register records must be a list");
  // Every record gets the same two flags, since they describe the caller's rights in the register
  // and not the single record.
  for (auto& record : records) {
    record["canEdit"] = flags.can_edit;
    record["canManage"] = flags.can_manage;
  }
  return {{"records", std::move(records)}, {"canCreate", flags.can_create}, {"canEdit", flags.can_edit},
          {"canManage", flags.can_manage}};
}

std::string insert_numbered(Connection& db, const NumberingScope& scope, std::string_view kind,
                            std::string_view prefix, const std::function<void(const std::string& number)>& insert,
                            int width) {
  // Must be open before the number is taken, because next_sequence_value() throws outside a
  // transaction.
  Transaction transaction(db);
  const auto value = scope.kind == NumberingScope::Kind::Project ? next_sequence_value(db, scope.id, kind)
                                                                 : next_organisation_value(db, scope.id, kind);
  const auto number = format_record_number(prefix, value, width);
  insert(number);
  transaction.commit();
  return number;
}

std::string apply_status_change(Connection& db, const StatusTransitions& transitions, const RequestContext& caller,
                                const ProjectAccess& project, const StatusChange& change) {
  require_sql_names(change.table.table);
  Transaction transaction(db);
  // The temporary statement ends with this line, so the read is over before the update below. A
  // missing record gives 404 before the archive check can answer 403.
  const auto current = load_project_record(db, change.table, "status", project.id, change.record_id).text(0);
  if (project.archived_at) throw HttpError(403, "Project is archived", "An archived project is read-only");
  if (change.expected_status && *change.expected_status != current) {
    throw HttpError(409, "The record's status has changed", "It is now " + current + "; reload and try again");
  }
  // The outcome carries either the refusal's HTTP status and text, or the next status and the
  // permission key the action needs.
  const auto outcome = transitions.check(change.table.kind, current, change.action);
  if (!outcome.allowed()) throw HttpError(outcome.status, outcome.error);
  // An empty permission means the action asks for no key.
  if (!outcome.permission.empty() && !project.permissions.has(outcome.permission)) {
    throw HttpError(403, "Access denied", "Missing permission " + outcome.permission);
  }
  const auto changed = db.run("UPDATE " + std::string(change.table.table) +
                                  " SET status = ?1 WHERE id = ?2 AND project_id = ?3 AND status = ?4",
                              outcome.next_status, change.record_id, project.id, current);
  if (changed != 1) throw HttpError(409, "The record's status has changed", "Reload and try again");
  // Shares the transaction with the update, so a status never changes without its history row.
  db.run("INSERT INTO status_history (kind, record_id, action, from_status, to_status, user_id, comment) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
         change.table.kind, change.record_id, change.action, current, outcome.next_status, caller.user.id,
         change.comment);
  transaction.commit();
  return outcome.next_status;
}

}  // namespace mavoli::service
