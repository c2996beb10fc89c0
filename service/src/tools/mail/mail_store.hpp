#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/database.hpp"
#include "core/outbox.hpp"
#include "core/request_context.hpp"
#include "tools/mail/mail_form.hpp"

namespace mavoli::service::tools::mail {

// Checking a mail form against its project and storing it as a draft or as sent mail.

// Who writes: the person and the organisation they write for.
struct MailAuthor {
  std::string user_id;
  std::optional<std::string> organisation_id;
};

// The organisation a person writes for in a project: the project's own organisation when they belong to it,
// else the one they are shown under.
MailAuthor author_in_project(Connection& db, const ProjectAccess& project, const std::string& user_id);

// Checks what the form names against the project, adding a message for each fault: the type, status and
// response are the project's entries; every recipient is a person of the project named by a matching
// address and organisation membership (filled in on the entries); the custom fields are those of the type
// (others dropped; when sending, required ones filled); local attachments are mail uploads of this project
// (size and type taken from the stored file) and references name records of the project. A parent that is
// not a mail the caller reads is a 404.
void check_form_in_project(Connection& db, const ProjectAccess& project, const RequestContext* caller, MailForm& form,
                           bool sending, std::vector<FormMessage>& messages);

struct StoredMail {
  std::string id;
  std::optional<std::string> number;
};

// Stores a checked form: a new mail, or the author's draft `draft_id` replaced (404 when it is not theirs or
// not in the project, 409 once sent). Sending gives the mail its number (organisation and type prefixes,
// unique in the project), records its status, marks the documents it carries as sent, and puts one message
// for each recipient (skipping those who opted out of mail e-mail) in `outbox` when given. One transaction.
StoredMail store_mail(Connection& db, const ProjectAccess& project, const MailAuthor& author, const MailForm& form,
                      bool send, const std::optional<std::string>& draft_id, const Outbox* outbox);

// The mail number prefix of a type in an organisation: "{organisation prefix}-{type prefix}", either part
// alone when the other is missing, "MAIL" for neither.
std::string mail_number_prefix(Connection& db, const std::string& organisation_id,
                               const std::optional<std::string>& mail_type_id);

// The people of the project who opted out of mail e-mail.
std::vector<std::string> opted_out_user_ids(Connection& db, const std::string& project_id);

}  // namespace mavoli::service::tools::mail
