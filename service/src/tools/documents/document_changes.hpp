#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/database.hpp"
#include "core/request_context.hpp"

namespace mavoli::service::tools::documents {

// A change to some fields of register entries, read from a JSON object where only the fields present change.
// Each change holds the new value; an empty value clears the field (a choice or date becomes null).
struct DocumentChanges {
  std::optional<std::string> number, title, revision, notes;
  std::optional<std::string> revision_date;  // "" clears; else an instant "2026-03-12T00:00:00.000Z"
  std::optional<std::string> type_id, status_id, discipline_id, author_organisation_id;  // "" clears

  bool empty() const;
};

enum class EmptyField {
  Clears,     // a field present but empty (or null) clears it: the grid sends cleared cells so
  Unchanged,  // a field present but empty leaves it as it is: the bulk dialog's "leave empty to keep"
};

// Reads the fields of `object` that are present (documentNumber, title, revision, revisionDate, notes, typeId,
// statusId, disciplineId, authorOrganisationId), checking each list entry and author organisation against the
// project. HttpError 400 naming the field for a wrong type, an over-long text, a bad date or an entry the
// project cannot use.
DocumentChanges read_document_changes(Connection& db, const ProjectAccess& project, const nlohmann::json& object,
                                      EmptyField empty);

// Writes the changes to the entry `document_id` (and its modification time). HttpError 400 when a registered
// entry would lose its number. Call inside the caller's transaction.
void apply_document_changes(Connection& db, const std::string& document_id, bool registered,
                            const DocumentChanges& changes);

}  // namespace mavoli::service::tools::documents
