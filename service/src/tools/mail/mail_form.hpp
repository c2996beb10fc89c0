#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json_body.hpp"

namespace mavoli::service::tools::mail {

// The mail form as compose sends it, read and checked before anything is stored. Reading refuses a body of
// the wrong shape (400 naming the field); the rules a person can break while writing (a missing type, a long
// subject) are collected as messages so the form can show them all.

// One "to" or "cc" entry: "{email}|{organisationUserId}".
struct RecipientEntry {
  std::string email;                 // in lower case
  std::string organisation_user_id;  // the organisation membership the person was chosen under
  // Filled when the entry is checked against the project: the person and that membership's organisation.
  std::string user_id;
  std::string organisation_id;
};

// "person@example.com|om-1" split at its last "|"; nullopt for anything else (no separator, an empty side,
// an address that is not one).
std::optional<RecipientEntry> parse_recipient(std::string_view entry);

struct AttachmentInput {
  std::string attachment_type;  // "local", "document-reference", "mail-reference", ...
  std::string name;
  std::optional<std::int64_t> size;
  std::optional<std::string> content_type;
  std::optional<std::string> key;           // a "local" file's storage key
  std::optional<std::string> reference_id;  // a reference's record
};

// The attachment kinds a mail may carry.
bool is_attachment_type(std::string_view type);

struct MailForm {
  std::optional<std::string> mail_type;
  std::vector<RecipientEntry> to;
  std::vector<RecipientEntry> cc;
  std::optional<std::string> response;
  std::optional<std::string> response_date;
  std::optional<std::string> status;
  std::string subject;  // trimmed
  std::string body;
  std::optional<std::string> parent_id;
  std::map<std::string, std::string> custom_fields;
  std::vector<AttachmentInput> attachments;
};

// A message of the form: the field it belongs to ("subject", "to", "customFields.<id>") and its text.
struct FormMessage {
  std::string field;
  std::string message;
};

// Reads the form. Shape faults (a list that is not a list, a text that is not text) are HttpError 400; rule
// faults are added to `messages`. Recipients repeated within "to" or within "cc" are kept once, in order.
MailForm read_mail_form(const JsonBody& body, std::vector<FormMessage>& messages);

// The rules of a form that is sent rather than saved as a draft: a type, at least one "to" and a subject.
void check_required_for_sending(const MailForm& form, std::vector<FormMessage>& messages);

// "2025-03-05", "2025-03-05T10:00", "2025-03-05T10:00:00.000Z", "2025-03-05T10:00:00+10:00": a real calendar
// date, optionally with a time and a zone. "05/03/2025" is not.
bool is_response_date(std::string_view text);

}  // namespace mavoli::service::tools::mail
