#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/database.hpp"

namespace mavoli::service::tools::documents {

// One document revision sent to one organisation in one mail item: a sent (not draft) mail that carries the
// document as a "document-reference" attachment and has a recipient (to or cc) of that organisation.
struct SentDocumentReference {
  std::string mail_id;
  std::string mail_number;
  std::optional<std::string> mail_date;  // when it was sent (ISO), if known
  std::string mail_type_id;
  std::string recipient_organisation_id;
  std::string recipient_organisation_name;
  std::string document_id;
  std::string document_number;
  std::string title;
  std::string revision;
};

// Every such reference of the project, read from the mail tool's tables; none while the project keeps no mail
// (or the mail tool is not installed).
std::vector<SentDocumentReference> sent_document_references(Connection& db, std::string_view project_id);

// The transmittal matrix of one receiving organisation, as the transmittals page reads it:
// {availableOrganisations, selectedOrganisationId, organisationName, selectedMailTypes, mailNumbers,
//  mailNumbersInfo, transmittals}. `organisation` is shown when given (`organisation_name` is its name, even
// when it received nothing); `mail_types` (ids) keeps only mail of those types when not empty. Columns are the
// organisation's mail items, oldest first; rows its documents by number, each cell the revision sent in that mail.
nlohmann::json transmittal_matrix(const std::vector<SentDocumentReference>& references,
                                  const std::optional<std::string>& organisation, const std::string& organisation_name,
                                  const std::set<std::string>& mail_types);

}  // namespace mavoli::service::tools::documents
