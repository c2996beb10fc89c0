#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "access_resolver.hpp"
#include "database.hpp"
#include "request_context.hpp"
#include "status_transitions.hpp"

namespace mavoli::service {

// The pieces every register of project records shares. A tool's table has `id`, `project_id`, `number`
// (with UNIQUE (project_id, number)) and, when it has a workflow, `status`. Table and column lists come from
// the tool's code, never from a request; they are checked to be plain SQL names all the same.
struct RecordTable {
  std::string_view table;  // "permits"
  std::string_view kind;   // "permit": the numbering sequence and the status table
};

// Selects `columns` of record `record_id` and leaves the statement on its row; HttpError 404 when the record
// does not exist or belongs to another project than `project_id` (the two are not told apart).
Statement load_project_record(Connection& db, const RecordTable& table, std::string_view columns,
                              std::string_view project_id, std::string_view record_id);

// A register's answer: each record with the caller's `canEdit` and `canManage` beside it, and `canCreate`
// for the register. `records` are the JSON objects the tool made from its rows.
nlohmann::json register_with_flags(nlohmann::json records, const RecordFlags& flags);

// Where a numbering sequence runs: a project's registers, or an organisation's own registers.
struct NumberingScope {
  enum class Kind { Project, Organisation };
  Kind kind = Kind::Project;
  std::string id;
  static NumberingScope project(std::string id) { return {Kind::Project, std::move(id)}; }
  static NumberingScope organisation(std::string id) { return {Kind::Organisation, std::move(id)}; }
};

// Takes the next number of `kind` in `scope` ("PTW-004") and calls `insert` with it, both inside one
// transaction (a savepoint when the caller already holds one): a failed insert gives the number back, and
// two requests never get the same number.
std::string insert_numbered(Connection& db, const NumberingScope& scope, std::string_view kind,
                            std::string_view prefix, const std::function<void(const std::string& number)>& insert,
                            int width = 3);

// A status action on a record, as a register's action call asks it.
struct StatusChange {
  RecordTable table;
  std::string record_id;
  std::string action;
  // The status the caller saw; when given and no longer current the change is refused with 409.
  std::optional<std::string> expected_status;
  std::optional<std::string> comment;
};

// Applies the move in one transaction: the record must be in the project (404), the project not archived
// (403), the action allowed from the current status (400 unknown, 409 not from here), the caller must hold
// the action's key (403); the status is then set only if it is still the one read (compare-and-set, 409
// otherwise) and a history row is written. Returns the new status.
std::string apply_status_change(Connection& db, const StatusTransitions& transitions, const RequestContext& caller,
                                const ProjectAccess& project, const StatusChange& change);

}  // namespace mavoli::service
