#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/database.hpp"

namespace mavoli::service::tools::mail {

// What the document register asks of mail: which documents went out in sent mail, and to whom.

// The documents of the project sent in mail to someone of `organisation_id` (a "document-reference"
// attachment of a sent mail with a recipient of that organisation), by id.
std::vector<std::string> document_ids_sent_to_organisation(Connection& db, std::string_view project_id,
                                                           std::string_view organisation_id);

// Whether the document was sent in any mail.
bool document_has_mail(Connection& db, std::string_view document_id);

}  // namespace mavoli::service::tools::mail
