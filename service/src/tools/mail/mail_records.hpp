#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/database.hpp"
#include "core/request_context.hpp"
#include "core/routes.hpp"

namespace mavoli::service::tools::mail {

// How project mail is kept and read: the tables, the rule of who reads which mail, and the JSON shapes the
// pages share (people, attachments, list rows, trail entries).
//
// Who reads what: the sent mail of a project is read by the people of the project who hold can_view_mail; a
// draft only by the person writing it.

void create_mail_tables(Connection& db);

// One mail item's own row.
struct MailRow {
  std::string id;
  std::string organisation_id;
  std::string project_id;
  std::optional<std::string> number;
  bool is_draft = true;
  std::optional<std::string> mail_type_id;
  std::optional<std::string> status_id;
  std::optional<std::string> response_id;
  std::optional<std::string> response_date;
  std::string subject;
  std::string body;
  std::optional<std::string> parent_id;
  std::string thread_id;
  std::optional<std::string> sender_id;
  std::optional<std::string> sender_organisation_id;
  std::string custom_fields;  // JSON object text
  std::string created_at;
  std::optional<std::string> sent_at;
};

std::optional<MailRow> find_mail(Connection& db, std::string_view id);

// Whether the caller may read the mail: a sent mail of a project they reach with can_view_mail, or their
// own draft.
bool may_read_mail(const RequestContext& caller, const MailRow& mail);

// The mail `id` of the project when the caller may read it; 404 otherwise (whether it exists elsewhere is
// not told).
MailRow require_readable_mail(Connection& db, const RequestContext& caller, const ProjectAccess& project,
                              std::string_view id);

// The text of an HTML body with its tags removed, entities of the common kinds decoded and white space run
// together: for search and previews.
std::string body_text(std::string_view html);

// The address of a stored organisation logo.
nlohmann::json organisation_logo_url(const std::optional<std::string>& key);

// A person: {id, firstName, lastName, email, avatarUrl, avatarStorageKey, organisationUserId, organisation:
// {id, name, logoUrl}} from a row with the columns p_id, p_first, p_last, p_email, p_avatar, p_member, p_org,
// p_org_name, p_org_logo (see kPersonColumns).
nlohmann::json person_json(const Statement& row);
// "{first} {last}", else first or last, else e-mail.
std::string person_name(const nlohmann::json& person);

// The person of user `user_id` shown under organisation `organisation_id` (null for an unknown user).
nlohmann::json person_of(Connection& db, const std::optional<std::string>& user_id,
                         const std::optional<std::string>& organisation_id);

// The mail's attachments, in order: [{id, attachmentType, name, size, type, key, referenceId}].
nlohmann::json attachments_json(Connection& db, std::string_view mail_id);
// The mail's recipients, "to" then "cc", in order: [{type, user: person}].
nlohmann::json recipients_json(Connection& db, std::string_view mail_id);

// A choice entry (type, status, response) as {id, name, (mailStatusStyle)} or null.
nlohmann::json entry_ref_json(Connection& db, const std::optional<std::string>& entry_id);

// One earlier message as the trail under a reply or forward shows it.
nlohmann::json trail_entry_json(Connection& db, const MailRow& mail);
// The mail and then its ancestors, newest first, as trail entries (only those the caller may read).
nlohmann::json trail_json(Connection& db, const RequestContext& caller, const MailRow& mail);

// The inbox (sent mail of the project) or the caller's drafts, as list rows, newest first.
nlohmann::json mail_list_json(Connection& db, const RequestContext& caller, const ProjectAccess& project,
                              bool drafts);

// The project's usable entries of a mail list ("mail_types", "mail_statuses", "mail_responses").
nlohmann::json project_mail_entries(Connection& db, const ProjectAccess& project, std::string_view list);
// Whether `id` is an entry of `list` the project may use (its own or its organisation's).
bool is_project_mail_entry(Connection& db, const ProjectAccess& project, std::string_view list, std::string_view id);

// The organisations the caller belongs to.
std::vector<std::string> member_organisations(const RequestContext& caller);

}  // namespace mavoli::service::tools::mail
