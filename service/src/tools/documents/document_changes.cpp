/*
 * Turns a JSON object into a set of optional new values, then writes such a set to one row of the
 * document register. Each value has three states that must stay apart: absent means leave alone,
 * an empty text means clear, and other text means replace. Reading does the checks against the
 * project and changes nothing in the database; applying trusts those checks and adds only the rule
 * about a registered document's number.
 */
#include "tools/documents/document_changes.hpp"

#include "core/calendar_dates.hpp"
#include "core/http_error.hpp"
#include "tools/documents/document_lists.hpp"

namespace mavoli::service::tools::documents {
namespace {

using nlohmann::json;

// The field's text when present: a text, or null read as "". nullopt when absent.
std::optional<std::string> present_text(const json& object, const char* field, std::size_t limit) {
  const auto it = object.find(field);
  if (it == object.end()) return std::nullopt;
  if (it->is_null()) return std::string();
  if (!it->is_string()) throw HttpError(400, std::string("Invalid field: ") + field);
  const auto& text = it->get_ref<const std::string&>();
  // The limit counts bytes, so a text in UTF-8 with accented letters reaches it with fewer
  // characters.
  if (text.size() > limit) throw HttpError(400, std::string("Field too long: ") + field);
  return text;
}

// Only whitespace counts as empty too: a cell holding spaces was cleared.
bool blank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

// Asks whether any field is present, not whether it holds text: a set that only clears the title
// is not empty.
bool DocumentChanges::empty() const {
  return !number && !title && !revision && !notes && !revision_date && !type_id && !status_id && !discipline_id &&
         !author_organisation_id;
}

DocumentChanges read_document_changes(Connection& db, const ProjectAccess& project, const json& object,
                                      EmptyField empty) {
  if (!object.is_object()) throw HttpError(400, "Each document must be an object");
  // Blank text becomes either "absent" or exactly "", as the caller chose, so later code needs to
  // test only for empty(). Other text keeps its surrounding spaces. The length limit applies
  // first, so 60 spaces in a field limited to 50 are refused.
  const auto read = [&](const char* field, std::size_t limit) -> std::optional<std::string> {
    auto text = present_text(object, field, limit);
    if (text && blank(*text)) {
      if (empty == EmptyField::Unchanged) return std::nullopt;
      text->clear();
    }
    return text;
  };
  DocumentChanges c;
  c.number = read("documentNumber", 200);
  c.title = read("title", 500);
  c.revision = read("revision", 50);
  c.notes = read("notes", 10'000);
  if (auto date = read("revisionDate", 64); date && !date->empty()) {
    // A calendar date is the start of that day (UTC); anything else must be an instant with its zone.
    const auto parsed = date->size() == 10 ? parse_calendar_date(*date) : parse_instant(*date);
    if (!parsed.value) throw HttpError(400, "Invalid field: revisionDate");
    c.revision_date = date->size() == 10 ? *parsed.value + "T00:00:00.000Z" : *parsed.value;
  } else {
    // Reached when the date is absent or cleared, and both states are passed on as they are.
    c.revision_date = std::move(date);
  }
  // `list` names the project list the id must belong to. Absent and cleared ids skip the lookup,
  // so a choice can be cleared without a matching entry.
  const auto entry = [&](const char* field, const char* list) {
    auto id = read(field, 64);
    if (id && !id->empty() && !is_project_entry(db, project, list, *id))
      throw HttpError(400, std::string("Invalid field: ") + field);
    return id;
  };
  c.type_id = entry("typeId", "document_types");
  c.status_id = entry("statusId", "document_statuses");
  c.discipline_id = entry("disciplineId", "document_disciplines");
  c.author_organisation_id = read("authorOrganisationId", 64);
  if (c.author_organisation_id && !c.author_organisation_id->empty() &&
      !is_project_organisation(db, project, *c.author_organisation_id))
    throw HttpError(400, "Invalid field: authorOrganisationId");
  return c;
}

// Runs one UPDATE per present field, which is why the caller's transaction is needed to make them
// one change. Column names are joined into the SQL and must remain literals from this function;
// the values are bound.
void apply_document_changes(Connection& db, const std::string& document_id, bool registered,
                            const DocumentChanges& c) {
  // Comes before the first write, so a refusal leaves the row untouched. An absent number passes,
  // as it changes nothing.
  if (registered && c.number && c.number->empty()) throw HttpError(400, "A registered document needs a number");
  const auto text = [&](const char* column, const std::optional<std::string>& value) {
    if (value) db.run(std::string("UPDATE document_register SET ") + column + " = ?2 WHERE document_id = ?1",
                      document_id, *value);
  };
  // For columns where "no value" is NULL: the empty text is turned into a null here, whereas the
  // plain text columns above store "".
  const auto nullable = [&](const char* column, const std::optional<std::string>& value) {
    if (!value) return;
    db.run(std::string("UPDATE document_register SET ") + column + " = ?2 WHERE document_id = ?1", document_id,
           value->empty() ? std::optional<std::string>() : value);
  };
  text("document_number", c.number);
  text("title", c.title);
  text("revision", c.revision);
  text("notes", c.notes);
  nullable("revision_date", c.revision_date);
  nullable("type_id", c.type_id);
  nullable("status_id", c.status_id);
  nullable("discipline_id", c.discipline_id);
  nullable("author_organisation_id", c.author_organisation_id);
  // Runs even when no field is present, so a caller who wants no new modification time for an
  // empty set has to test empty() first.
  db.run("UPDATE document_register SET modified_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE document_id = ?1",
         document_id);
}

}  // namespace mavoli::service::tools::documents
