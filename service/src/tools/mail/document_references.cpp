/*
 * Answers questions about documents in mail by joining attachments to their mails, counting only
 * attachments of type "document-reference" and leaving drafts out.
 */
#include "tools/mail/document_references.hpp"

namespace mavoli::service::tools::mail {

// EXISTS tests for a recipient without multiplying rows per recipient, and DISTINCT folds a
// document sent in several mails into one id.
std::vector<std::string> document_ids_sent_to_organisation(Connection& db, std::string_view project_id,
                                                           std::string_view organisation_id) {
  return db.rows(
      "SELECT DISTINCT a.reference_id FROM mail_items m JOIN mail_attachments a ON a.mail_item_id = m.id "
      "WHERE m.project_id = ?1 AND m.is_draft = 0 AND a.attachment_type = 'document-reference' AND EXISTS ("
      "SELECT 1 FROM mail_recipients r WHERE r.mail_item_id = m.id AND r.organisation_id = ?2) "
      "ORDER BY a.reference_id",
      [](const Statement& row) { return row.text(0); }, std::string(project_id), std::string(organisation_id));
}

// Looks across all projects and recipients, since the document id is the only filter besides type
// and draft state.
bool document_has_mail(Connection& db, std::string_view document_id) {
  return db.exists(
      "SELECT 1 FROM mail_attachments a JOIN mail_items m ON m.id = a.mail_item_id "
      "WHERE a.attachment_type = 'document-reference' AND a.reference_id = ?1 AND m.is_draft = 0",
      std::string(document_id));
}

}  // namespace mavoli::service::tools::mail
