/*
 * Checks a filled-in mail form against the project's data and writes it as a draft or a sent mail.
 * The check step also completes the form in place: it fills in recipient user ids, attachment
 * sizes and the custom fields worth keeping. It therefore has to run before the store step, which
 * writes those values as it finds them. Storing runs in one transaction that covers the mail row,
 * recipients and attachments and, when sending, the number, status history, document links and
 * notices.
 */
#include "tools/mail/mail_store.hpp"

#include <map>
#include <set>

#include "core/calendar_dates.hpp"
#include "core/http_error.hpp"
#include "core/module.hpp"
#include "core/plain_text.hpp"
#include "core/project_records.hpp"
#include "core/random_values.hpp"
#include "tools/directory_scope.hpp"
#include "tools/mail/mail_records.hpp"

namespace mavoli::service::tools::mail {
namespace {

using nlohmann::json;

// A local attachment's storage key must begin with this, so an object of the same project stored
// under another folder is refused.
constexpr std::string_view kMailUploadFolder = "mail-attachments/";

// An absent id passes, so leaving a choice open is not an error here; only an id the project may
// not use adds a message.
void check_entry(Connection& db, const ProjectAccess& project, std::string_view list,
                 const std::optional<std::string>& id, const char* field, const char* message,
                 std::vector<FormMessage>& messages) {
  if (id && !is_project_mail_entry(db, project, list, *id)) messages.push_back({field, message});
}

// Matches each entry on membership id and e-mail together, and requires the user to be in the
// project. On success it fills in user_id and organisation_id, which the recipient rows and the
// notices need. It stops at the first mismatch, so a list yields at most one message and the
// entries from there on stay unfilled.
void check_recipients(Connection& db, const ProjectAccess& project, std::vector<RecipientEntry>& entries,
                      const char* field, std::vector<FormMessage>& messages) {
  auto row = db.prepare(
      "SELECT u.id, om.organisation_id FROM organisation_members om JOIN users u ON u.id = om.user_id "
      "WHERE om.id = ?1 AND u.email = ?2 AND EXISTS (SELECT 1 FROM project_members pm WHERE pm.project_id = ?3 "
      "AND pm.user_id = u.id)");
  for (auto& entry : entries) {
    row.reset();
    row.bind_all(entry.organisation_user_id, entry.email, project.id);
    if (!row.step()) {
      messages.push_back({field, "Each recipient must be a person of this project"});
      return;
    }
    entry.user_id = row.text(0);
    entry.organisation_id = row.text(1);
  }
}

// Rebuilds the form's custom fields from those the mail type defines. Ids the type does not know
// are dropped, and without a mail type nothing is kept. Values that fail a check are still kept,
// next to their message.
void check_custom_fields(Connection& db, MailForm& form, bool sending, std::vector<FormMessage>& messages) {
  std::map<std::string, std::string> kept;
  if (form.mail_type) {
    auto fields = db.prepare(
        "SELECT id, name, field_type, required FROM mail_type_custom_fields WHERE mail_type_id = ?1 "
        "ORDER BY position, name");
    fields.bind_all(*form.mail_type);
    while (fields.step()) {
      const auto id = fields.text(0);
      const auto name = fields.text(1);
      const auto type = fields.text(2);
      const auto found = form.custom_fields.find(id);
      const auto value = found == form.custom_fields.end() ? std::string() : found->second;
      const auto field = "customFields." + id;
      // An empty value is left out of the kept fields. A required field left empty is reported
      // only when sending, so an unfinished draft can be saved.
      if (value.empty()) {
        if (sending && fields.integer(3) != 0) messages.push_back({field, name + " is required"});
        continue;
      }
      if (type == "date" && !parse_calendar_date(value).value) {
        messages.push_back({field, name + " must be a date (YYYY-MM-DD)"});
      } else if (type == "number" || type == "currency") {
        // Looks at the characters only: "1.234,50" passes, "12 kg" fails on the space and the
        // letters, and "-" fails because it has no digit.
        const auto plain = value.find_first_not_of("0123456789.,-") == std::string::npos &&
                           value.find_first_of("0123456789") != std::string::npos;
        if (!plain) messages.push_back({field, name + " must be a number"});
      }
      kept[id] = value;
    }
  }
  form.custom_fields = std::move(kept);
}

// A local attachment must arrive with its key and the other kinds with their reference_id, since
// these are dereferenced here. Without a caller the reading right cannot be tested, so a
// referenced mail then only has to be in the project and not a draft.
void check_attachments(Connection& db, const ProjectAccess& project, const RequestContext* caller, MailForm& form,
                       std::vector<FormMessage>& messages) {
  for (auto& attachment : form.attachments) {
    if (attachment.attachment_type == "local") {
      auto object = db.prepare("SELECT size, content_type FROM stored_objects WHERE key = ?1 AND project_id = ?2");
      object.bind_all(*attachment.key, project.id);
      if (!attachment.key->starts_with(kMailUploadFolder) || !object.step()) {
        messages.push_back({"attachments", "Attachment not found: " + attachment.name});
        continue;
      }
      // Size and content type come from the stored object and replace whatever the form claimed.
      attachment.size = object.integer(0);
      attachment.content_type = object.text(1);
    } else if (attachment.attachment_type == "document-reference") {
      auto document = db.prepare(
          "SELECT s.size FROM document_register d JOIN stored_documents s ON s.id = d.document_id "
          "WHERE d.document_id = ?1 AND d.project_id = ?2");
      document.bind_all(*attachment.reference_id, project.id);
      if (!document.step()) {
        messages.push_back({"attachments", "Document not found: " + attachment.name});
        continue;
      }
      attachment.size = document.integer(0);
    } else if (attachment.attachment_type == "mail-reference") {
      const auto mail = find_mail(db, *attachment.reference_id);
      if (!mail || mail->project_id != project.id || (caller && !may_read_mail(*caller, *mail)) ||
          (!caller && mail->is_draft)) {
        messages.push_back({"attachments", "Mail not found: " + attachment.name});
      }
    } else {
      // Records of tools that describe their own attachable records are checked by them; the others are
      // kept as chosen in the picker.
      const auto type = attachment.attachment_type.substr(0, attachment.attachment_type.size() - 10);
      // The type has its last ten characters cut off, the length of "-reference", so
      // "photo-reference" looks up the source "photo".
      if (const auto* source = attachment_source(type); source && !source->title(db, project, *attachment.reference_id))
        messages.push_back({"attachments", "Record not found: " + attachment.name});
    }
  }
}

std::string sender_line(Connection& db, const MailAuthor& author) {
  const auto person = person_of(db, author.user_id, author.organisation_id);
  auto name = person_name(person);
  // The person is null for an unknown user, and indexing a null const JSON value throws, so the
  // object test must come first.
  if (person.is_object() && person["organisation"].is_object())
    name += " (" + person["organisation"]["name"].get<std::string>() + ")";
  return name;
}

// Needs the recipients' user ids from the form check and the mail's id and number from storing. A
// mail numbered M-7 with subject Roof gets the subject line "[M-7] Roof".
void notify_recipients(Connection& db, const Outbox& outbox, const ProjectAccess& project, const MailAuthor& author,
                       const MailForm& form, const StoredMail& mail) {
  const auto opted_out = opted_out_user_ids(db, project.id);
  const std::set<std::string> skipped(opted_out.begin(), opted_out.end());
  const auto type = db.single_text("SELECT name FROM tool_template_entries WHERE id = ?1", form.mail_type.value_or(""));
  auto text = body_text(form.body);
  if (text.size() > 4000) text = text.substr(0, 4000) + " ...";
  const auto subject = single_line("[" + mail.number.value_or("") + "] " + form.subject);
  const auto body = sender_line(db, author) + " sent you " + type.value_or("mail") + " " + mail.number.value_or("") +
                    " on " + project.name + ".\n\nSubject: " + single_line(form.subject) + "\n\n" + text +
                    "\n\nOpen it in Mavoli: /" + project.organisation_id + "/" + project.id + "/mail/" + mail.id + "\n";
  std::set<std::string> sent;
  for (const auto* list : {&form.to, &form.cc}) {
    for (const auto& recipient : *list) {
      // The set of addresses spans both lists, so someone named in "to" and again in "cc" gets one
      // notice.
      if (skipped.contains(recipient.user_id) || !sent.insert(recipient.email).second) continue;
      outbox.send(db, OutboxChannel::Email, recipient.email, subject, body);
    }
  }
}

}  // namespace

// Prefers the project's own organisation when the user is a member of it, else takes the
// membership picked by kShownOrganisationMember. The organisation can stay empty; numbering then
// falls back to the project's.
MailAuthor author_in_project(Connection& db, const ProjectAccess& project, const std::string& user_id) {
  if (db.exists("SELECT 1 FROM organisation_members WHERE user_id = ?1 AND organisation_id = ?2", user_id,
                project.organisation_id))
    return {user_id, project.organisation_id};
  const auto organisation = db.single_text(
      "SELECT om.organisation_id FROM users u JOIN organisation_members om ON om.id = " +
          std::string(kShownOrganisationMember) + " WHERE u.id = ?1",
      user_id);
  return {user_id, organisation};
}

// Messages pile up so that the form can show them together; the caller has to look at them before
// storing. A bad parent throws 404 instead. A null caller skips the reading checks, but a draft is
// still refused as parent. The sending flag matters only for required custom fields.
void check_form_in_project(Connection& db, const ProjectAccess& project, const RequestContext* caller, MailForm& form,
                           bool sending, std::vector<FormMessage>& messages) {
  check_entry(db, project, "mail_types", form.mail_type, "mailType", "Please select a mail type", messages);
  check_entry(db, project, "mail_statuses", form.status, "status", "Unknown mail status", messages);
  check_entry(db, project, "mail_responses", form.response, "response", "Unknown response type", messages);
  check_recipients(db, project, form.to, "to", messages);
  check_recipients(db, project, form.cc, "cc", messages);
  check_custom_fields(db, form, sending, messages);
  check_attachments(db, project, caller, form, messages);
  if (form.parent_id) {
    const auto parent = find_mail(db, *form.parent_id);
    if (!parent || parent->project_id != project.id || (caller && !may_read_mail(*caller, *parent)) || parent->is_draft)
      throw HttpError(404, "Mail not found", "The mail replied to was not found");
  }
}

// Joins the organisation's and the mail type's prefix with a hyphen: "ACM" and "RFI" give
// "ACM-RFI", "RFI" alone stays "RFI", and with neither the result is "MAIL". Blank parts are
// skipped so that no stray hyphen appears.
std::string mail_number_prefix(Connection& db, const std::string& organisation_id,
                               const std::optional<std::string>& mail_type_id) {
  const auto organisation = db.single_text("SELECT mail_prefix FROM organisations WHERE id = ?1", organisation_id);
  const auto type = db.single_text("SELECT prefix FROM tool_template_entries WHERE id = ?1", mail_type_id.value_or(""));
  std::string prefix;
  for (const auto& part : {organisation, type}) {
    if (!part || trimmed(*part).empty()) continue;
    prefix += (prefix.empty() ? "" : "-") + trimmed(*part);
  }
  return prefix.empty() ? "MAIL" : prefix;
}

// Only a stored preference with enabled = 0 counts as opting out; a member without such a row is
// still notified.
std::vector<std::string> opted_out_user_ids(Connection& db, const std::string& project_id) {
  return db.rows(
      "SELECT DISTINCT n.user_id FROM notification_preferences n JOIN project_members pm ON pm.user_id = n.user_id "
      "WHERE pm.project_id = ?1 AND n.group_key = 'mail' AND n.event_key = 'newMail' AND n.enabled = 0 "
      "ORDER BY n.user_id",
      [](const Statement& row) { return row.text(0); }, project_id);
}

// Expects a form that check_form_in_project has completed without messages. With a draft_id it
// overwrites that draft, or turns it into the sent mail, under the same id; otherwise it inserts a
// new item. A throw on the way leaves before the commit.
StoredMail store_mail(Connection& db, const ProjectAccess& project, const MailAuthor& author, const MailForm& form,
                      bool send, const std::optional<std::string>& draft_id, const Outbox* outbox) {
  Transaction transaction(db);
  // The id is fixed first because the thread and the recipient and attachment rows refer to it.
  StoredMail stored{draft_id.value_or(random_uuid()), std::nullopt};
  if (draft_id) {
    const auto existing = find_mail(db, *draft_id);
    // A missing draft, one of another project and one of another author give the same 404, so the
    // answer does not tell them apart. The 409 below is reached only by the draft's own author.
    if (!existing || existing->project_id != project.id || existing->sender_id != author.user_id)
      throw HttpError(404, "Draft not found");
    if (!existing->is_draft) throw HttpError(409, "This mail has already been sent");
  }
  // A mail without a parent starts a thread named by its own id; a reply takes its parent's
  // thread. If B answers A and C answers B, all three carry A's id.
  std::string thread_id = stored.id;
  if (form.parent_id) {
    if (const auto parent = find_mail(db, *form.parent_id)) thread_id = parent->thread_id;
  }
  json custom_fields = json::object();
  for (const auto& [id, value] : form.custom_fields) custom_fields[id] = value;
  const auto text = body_text(form.body);

  // The number is a parameter because insert_numbered picks it and hands it to this function,
  // while a draft is written without one.
  const auto write = [&](const std::optional<std::string>& number) {
    if (draft_id) {
      // Project, organisation and sender keep the values from the first save. The CASE has no
      // ELSE, so sent_at stays null while the mail is a draft.
      db.run(
          "UPDATE mail_items SET number = ?2, is_draft = ?3, mail_type_id = ?4, status_id = ?5, response_id = ?6, "
          "response_date = ?7, subject = ?8, body = ?9, body_text = ?10, parent_id = ?11, thread_id = ?12, "
          "sender_organisation_id = ?13, custom_fields = ?14, sent_at = CASE WHEN ?3 = 0 THEN "
          "strftime('%Y-%m-%dT%H:%M:%fZ', 'now') END, modified_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') "
          "WHERE id = ?1 AND is_draft = 1",
          stored.id, number, !send, form.mail_type, form.status, form.response, form.response_date, form.subject,
          form.body, text, form.parent_id, thread_id, author.organisation_id, custom_fields.dump());
      // Recipients and attachments are written anew from the form below, so the rows of the
      // previous save must go first or they would remain beside the new ones.
      db.run("DELETE FROM mail_recipients WHERE mail_item_id = ?1", stored.id);
      db.run("DELETE FROM mail_attachments WHERE mail_item_id = ?1", stored.id);
    } else {
      db.run(
          "INSERT INTO mail_items (id, organisation_id, project_id, number, is_draft, mail_type_id, status_id, "
          "response_id, response_date, subject, body, body_text, parent_id, thread_id, sender_id, "
          "sender_organisation_id, custom_fields, sent_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
          "?13, ?14, ?15, ?16, ?17, CASE WHEN ?5 = 0 THEN strftime('%Y-%m-%dT%H:%M:%fZ', 'now') END)",
          stored.id, project.organisation_id, project.id, number, !send, form.mail_type, form.status, form.response,
          form.response_date, form.subject, form.body, text, form.parent_id, thread_id, author.user_id,
          author.organisation_id, custom_fields.dump());
    }
  };
  if (send) {
    // The prefix follows the sender's organisation, or the project's when the sender has none.
    const auto prefix = mail_number_prefix(db, author.organisation_id.value_or(project.organisation_id), form.mail_type);
    // The series is keyed by project and prefix, so "ACM-RFI" and "ACM-MEMO" mails in one project
    // use different keys.
    stored.number = insert_numbered(db, NumberingScope::project(project.id), "mail:" + prefix, prefix,
                                    [&](const std::string& number) { write(number); }, 4);
  } else {
    write(std::nullopt);
  }

  auto recipient = db.prepare(
      "INSERT INTO mail_recipients (mail_item_id, kind, position, user_id, organisation_user_id, organisation_id, "
      "email) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  for (const auto& [kind, list] : {std::pair{"to", &form.to}, std::pair{"cc", &form.cc}}) {
    // Positions restart at 0 for each kind, so the first "to" and the first "cc" both have
    // position 0.
    int position = 0;
    for (const auto& entry : *list) {
      recipient.reset();
      recipient
          .bind_all(stored.id, kind, position++, entry.user_id, entry.organisation_user_id, entry.organisation_id,
                    entry.email)
          .run();
    }
  }
  auto attachment = db.prepare(
      "INSERT INTO mail_attachments (id, mail_item_id, position, attachment_type, name, size, content_type, "
      "storage_key, reference_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  // Each row gets a fresh id on every save, so an attachment id of a draft does not outlive the
  // next save.
  int position = 0;
  for (const auto& entry : form.attachments) {
    attachment.reset();
    attachment
        .bind_all(random_uuid(), stored.id, position++, entry.attachment_type, entry.name, entry.size,
                  entry.content_type, entry.key, entry.reference_id)
        .run();
  }

  if (send) {
    if (form.status) {
      // The status name is copied into the history, so a later renaming of the entry does not
      // change what was recorded.
      db.run(
          "INSERT INTO mail_status_changes (mail_item_id, status_id, status_name, user_id) "
          "SELECT ?1, id, name, ?3 FROM tool_template_entries WHERE id = ?2",
          stored.id, *form.status, author.user_id);
    }
    for (const auto& entry : form.attachments) {
      if (entry.attachment_type != "document-reference") continue;
      // Documents are linked only on sending, so a draft leaves no trace on them. OR IGNORE passes
      // over a link that would break a uniqueness rule instead of failing the send.
      db.run("INSERT OR IGNORE INTO document_mail_items (document_id, mail_item_id) VALUES (?1, ?2)",
             *entry.reference_id, stored.id);
    }
    // Comes after numbering because the notice quotes the number and id, and before the commit on
    // the same connection. Without an outbox no notices go out.
    if (outbox) notify_recipients(db, *outbox, project, author, form, stored);
  }
  transaction.commit();
  return stored;
}

}  // namespace mavoli::service::tools::mail
