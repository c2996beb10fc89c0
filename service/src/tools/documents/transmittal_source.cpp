/*
 * Finds which documents went to which organisations by mail and arranges them as a matrix.
 * sent_document_references joins the mail, attachment, register, recipient and organisation tables
 * into flat rows; transmittal_matrix pivots those rows in memory and needs no database. The query
 * sets no order, so the maps and sorts of the second step decide the order of the answer.
 */
#include "tools/documents/transmittal_source.hpp"

#include <algorithm>
#include <map>
#include <tuple>

namespace mavoli::service::tools::documents {
namespace {

using nlohmann::json;

// A join on a missing table fails when the statement is prepared, so all three have to be there: a
// count of 2 is treated like no mail at all.
bool mail_tables_exist(Connection& db) {
  return db.single_integer(
                 "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                 "('mail_items', 'mail_recipients', 'mail_attachments')")
             .value_or(0) == 3;
}

}  // namespace

std::vector<SentDocumentReference> sent_document_references(Connection& db, std::string_view project_id) {
  if (!mail_tables_exist(db)) return {};
  // DISTINCT folds the repeats the joins make: two people of one organisation on the same mail
  // would give the same row twice. The inner joins leave out attachments whose document is not in
  // this project's register.
  return db.rows(
      "SELECT DISTINCT m.id, m.number, COALESCE(m.sent_at, m.created_at), COALESCE(m.mail_type_id, ''), "
      "  r.organisation_id, o.name, d.document_id, d.document_number, d.title, d.revision "
      "FROM mail_items m "
      "JOIN mail_attachments a ON a.mail_item_id = m.id AND a.attachment_type = 'document-reference' "
      "JOIN document_register d ON d.document_id = a.reference_id AND d.project_id = m.project_id "
      "JOIN mail_recipients r ON r.mail_item_id = m.id "
      "JOIN organisations o ON o.id = r.organisation_id "
      "WHERE m.project_id = ?1 AND m.is_draft = 0 AND m.number IS NOT NULL",
      [](Statement& row) {
        SentDocumentReference r;
        r.mail_id = row.text(0);
        r.mail_number = row.text(1);
        r.mail_date = row.is_null(2) ? std::nullopt : std::optional<std::string>(row.text(2));
        r.mail_type_id = row.text(3);
        r.recipient_organisation_id = row.text(4);
        r.recipient_organisation_name = row.text(5);
        r.document_id = row.text(6);
        r.document_number = row.text(7);
        r.title = row.text(8);
        r.revision = row.text(9);
        return r;
      },
      project_id);
}

json transmittal_matrix(const std::vector<SentDocumentReference>& references,
                        const std::optional<std::string>& organisation, const std::string& organisation_name,
                        const std::set<std::string>& mail_types) {
  std::map<std::string, std::string> organisations;  // id -> name
  // Taken from the references before any filter, so the choice of organisations stays the same
  // whichever mail types are selected.
  for (const auto& r : references) organisations.emplace(r.recipient_organisation_id, r.recipient_organisation_name);
  std::vector<std::pair<std::string, std::string>> by_name(organisations.begin(), organisations.end());
  std::sort(by_name.begin(), by_name.end(), [](const auto& a, const auto& b) {
    // The id settles the order of two organisations with the same name.
    return std::tie(a.second, a.first) < std::tie(b.second, b.first);
  });
  json available = json::array();
  for (const auto& [id, name] : by_name) available.push_back({{"id", id}, {"name", name}});

  json selected_types = json::array();
  for (const auto& id : mail_types) selected_types.push_back(id);
  json answer = {{"availableOrganisations", std::move(available)},
                 {"selectedOrganisationId", organisation ? json(*organisation) : json(nullptr)},
                 {"organisationName", organisation ? organisation_name : std::string()},
                 {"selectedMailTypes", std::move(selected_types)},
                 {"mailNumbers", json::array()},
                 {"mailNumbersInfo", json::array()},
                 {"transmittals", json::array()}};
  // Without an organisation the answer still has its full set of keys, with the matrix arrays
  // empty.
  if (!organisation) return answer;

  struct Column {
    std::string id, number;
    std::optional<std::string> date;
  };
  std::map<std::string, Column> columns;  // by mail id
  struct Row {
    std::string title;
    json revisions = json::object();
  };
  std::map<std::string, Row> rows;  // by document number
  for (const auto& r : references) {
    if (r.recipient_organisation_id != *organisation) continue;
    if (!mail_types.empty() && !mail_types.contains(r.mail_type_id)) continue;
    // A mail that carried five documents comes by five times; emplace keeps the first, so it stays
    // one column.
    columns.emplace(r.mail_id, Column{r.mail_id, r.mail_number, r.mail_date});
    // Documents without a number get a row each under their id instead of sharing the row of the
    // empty number.
    const auto key = r.document_number.empty() ? r.document_id : r.document_number;
    auto& row = rows[key];
    if (row.title.empty()) row.title = r.title;
    row.revisions[r.mail_number] = {{"revision", r.revision}, {"documentId", r.document_id}};
  }
  std::vector<Column> ordered;
  for (auto& [id, column] : columns) ordered.push_back(std::move(column));
  // Oldest first; a mail without a date after the dated ones; then by number.
  std::sort(ordered.begin(), ordered.end(), [](const Column& a, const Column& b) {
    // false sorts before true, so a mail of "2026-03-12" comes before one without a date, whose
    // empty text would otherwise sort first. ISO dates compare correctly as text.
    return std::make_tuple(!a.date.has_value(), a.date.value_or(""), a.number) <
           std::make_tuple(!b.date.has_value(), b.date.value_or(""), b.number);
  });
  for (const auto& column : ordered) {
    answer["mailNumbers"].push_back(column.number);
    answer["mailNumbersInfo"].push_back({{"mailNumber", column.number},
                                         {"mailId", column.id},
                                         {"dateCreated", column.date ? json(*column.date) : json(nullptr)}});
  }
  for (auto& [number, row] : rows)
    answer["transmittals"].push_back(
        {{"documentNumber", number}, {"title", row.title}, {"revisions", std::move(row.revisions)}});
  return answer;
}

}  // namespace mavoli::service::tools::documents
