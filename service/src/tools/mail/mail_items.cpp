// Project mail items: sending and saving drafts, the inbox and drafts lists, the mail page with its thread,
// status and response changes with their history, and deleting drafts.

#include <nlohmann/json.hpp>

#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/service_state.hpp"
#include "core/stored_documents.hpp"
#include "tools/identity_json.hpp"
#include "tools/mail/mail_form.hpp"
#include "tools/mail/mail_records.hpp"
#include "tools/mail/mail_routes.hpp"
#include "tools/mail/mail_store.hpp"

namespace mavoli::service::tools::mail {
namespace {

using nlohmann::json;

// POST /api/projects/{projectId}/mail?action=send|draft[&edit=draftId]
void submit_mail(Request& request) {
  const auto& project = request.project();
  const auto action = request.query("action").value_or("");
  if (action != "send" && action != "draft") throw HttpError(400, "action must be send or draft");
  const bool sending = action == "send";
  // The draft to overwrite can be named in the query or, failing that, in the body's mailId. An
  // empty value in either place ends up as no id at all, so an empty string is never handed to
  // store_mail as the id of a draft.
  auto edit = request.query("edit");
  const auto body = request.json();
  if (!edit || edit->empty()) edit = body.optional_string("mailId", 64);
  if (edit && edit->empty()) edit.reset();

  auto& db = request.db();
  // The reader and both checks append to this one list instead of stopping at the first problem,
  // so a single reply can mark several fields of the form.
  std::vector<FormMessage> messages;
  auto form = read_mail_form(body, messages);
  // Only sending demands the required fields. A draft skips this step and may be saved half
  // filled, but it still goes through the project check below.
  if (sending) check_required_for_sending(form, messages);
  check_form_in_project(db, project, &request.user(), form, sending, messages);
  if (!messages.empty()) {
    json errors = json::object();
    for (const auto& message : messages)
      if (!errors.contains(message.field)) errors[message.field] = message.message;
    reply_failure(request.response(), 400, messages.front().message, messages.front().message, {{"errors", errors}});
    // Leaving here comes before store_mail, so a rejected form changes nothing in the database.
    return;
  }
  const auto author = author_in_project(db, project, request.user().user.id);
  const auto stored =
      store_mail(db, project, author, form, sending, edit, sending ? &request.exchange.state.outbox : nullptr);
  // The number is null for a draft. The table's CHECK ties the two together: a draft has no number
  // and a sent mail must have one.
  json answer = {{"mailId", stored.id}, {"mailNumber", optional_json(stored.number)}};
  if (sending) {
    answer["message"] = "Mail sent successfully";
    answer["redirectTo"] = "/" + project.organisation_id + "/" + project.id + "/mail/" + stored.id;
  } else {
    answer["message"] = "Draft saved successfully";
    answer["redirectTo"] = nullptr;
  }
  reply_success(request.response(), answer);
}

// Serves both lists. The flag goes straight to mail_list_json, which picks the mails, while the
// status and type choices are the same for either list.
void list_answer(Request& request, bool drafts) {
  auto& db = request.db();
  const auto& project = request.project();
  // The deferred transaction makes the three reads see one state of the database. Without it a
  // status added between them could appear on a mail and be absent from the choices, or the other
  // way round.
  Transaction snapshot(db, Transaction::Kind::Deferred);
  json data = {{"items", mail_list_json(db, request.user(), project, drafts)},
               {"mailStatuses", project_mail_entries(db, project, "mail_statuses")},
               {"mailTypes", project_mail_entries(db, project, "mail_types")}};
  snapshot.commit();
  reply_success(request.response(), {{"inboxData", data}});
}

void inbox(Request& request) { list_answer(request, false); }
void drafts(Request& request) { list_answer(request, true); }

// Builds the project block of the mail page. A project without an address row gets a null address,
// while a row with empty columns gets an object whose members are null.
json project_json(Connection& db, const ProjectAccess& project) {
  json address = nullptr;
  auto row = db.prepare(
      "SELECT street_address_1, street_address_2, city, state, postal_code, country FROM project_addresses "
      "WHERE project_id = ?1");
  row.bind_all(project.id);
  if (row.step()) {
    address = {{"streetAddress1", optional_json(row.optional_text(0))},
               {"streetAddress2", optional_json(row.optional_text(1))},
               {"city", optional_json(row.optional_text(2))},
               {"state", optional_json(row.optional_text(3))},
               {"postalCode", optional_json(row.optional_text(4))},
               {"country", optional_json(row.optional_text(5))}};
  }
  return {{"id", project.id},
          {"name", project.name},
          {"logo", optional_json(project.logo_key)},
          {"logoUrl", project.logo_key ? json("/api/projects/image/" + *project.logo_key) : json(nullptr)},
          {"address", address}};
}

// The fields defined for the mail's type decide what is listed, not the stored values. With fields
// f1 and f2 and stored values {"f1":"x"}, the result has x for f1 and null for f2; a stored value
// whose field is no longer defined is left out.
json custom_field_values(Connection& db, const MailRow& mail) {
  // With exceptions switched off, text that is not valid JSON parses to a discarded value. It then
  // fails the is_object test below, so every field comes out null and the page still loads.
  const auto values = json::parse(mail.custom_fields, nullptr, false);
  json out = json::array();
  if (!mail.mail_type_id) return out;
  auto fields = db.prepare(
      "SELECT id, name, field_type, required FROM mail_type_custom_fields WHERE mail_type_id = ?1 "
      "ORDER BY position, name");
  fields.bind_all(*mail.mail_type_id);
  while (fields.step()) {
    const auto id = fields.text(0);
    json value = nullptr;
    // The contains test must come first, since reading a missing key through operator[] of a const
    // JSON object is undefined behaviour.
    if (values.is_object() && values.contains(id)) value = values[id];
    out.push_back({{"fieldId", id},
                   {"name", fields.text(1)},
                   {"fieldType", fields.text(2)},
                   {"required", fields.integer(3) != 0},
                   {"value", value}});
  }
  return out;
}

json thread_json(Connection& db, const RequestContext& caller, const MailRow& mail) {
  // A sent mail is placed by when it was sent and a draft by when it was created. The id settles
  // equal times, so the order stays the same from one request to the next.
  auto ids = db.rows(
      "SELECT id FROM mail_items WHERE thread_id = ?1 ORDER BY COALESCE(sent_at, created_at), id",
      [](const Statement& row) { return row.text(0); }, mail.thread_id);
  json out = json::array();
  for (const auto& id : ids) {
    const auto item = find_mail(db, id);
    // Sharing a thread gives no right to read. Each mail is tested by itself against its own
    // project, which keeps other people's drafts out of the thread.
    if (!item || !may_read_mail(caller, *item)) continue;
    json replies_to = nullptr;
    if (item->parent_id) {
      if (const auto parent = find_mail(db, *item->parent_id))
        replies_to = person_of(db, parent->sender_id, parent->sender_organisation_id);
    }
    out.push_back({{"id", item->id},
                   {"mailNumber", item->number.value_or("")},
                   {"subject", item->subject},
                   {"mailType", entry_ref_json(db, item->mail_type_id)},
                   {"status", entry_ref_json(db, item->status_id)},
                   {"from", person_of(db, item->sender_id, item->sender_organisation_id)},
                   {"dateCreated", item->sent_at.value_or(item->created_at)},
                   {"parentId", optional_json(item->parent_id)},
                   {"repliesTo", replies_to},
                   {"isDraft", item->is_draft}});
  }
  return out;
}

// GET /api/project/{organisationId}/{projectId}/mail/{mailId}
void mail_page(Request& request) {
  auto& db = request.db();
  const auto& project = request.project();
  const auto& caller = request.user();
  // One read snapshot covers the mail, its thread, the choices and the project, so that the parts
  // of the page agree with each other.
  Transaction snapshot(db, Transaction::Kind::Deferred);
  const auto mail = require_readable_mail(db, caller, project, request.param("mailId"));
  auto from = person_of(db, mail.sender_id, mail.sender_organisation_id);
  if (from.is_object()) {
    // This has to be a copy taken first, because the organisation member is overwritten just
    // below. The page wants the sender's organisation as a plain name with the logo URL beside it,
    // where person_of returns a nested object.
    const auto organisation = from["organisation"];
    from["organisationLogoUrl"] = organisation.is_object() ? organisation["logoUrl"] : json(nullptr);
    from["organisation"] = organisation.is_object() ? organisation["name"] : json(nullptr);
  }
  auto parents = json::array();
  if (mail.parent_id) {
    // The trail starts at the parent, so the mail being shown is not repeated in it. A first mail
    // of a thread gets an empty array.
    if (const auto parent = find_mail(db, *mail.parent_id)) parents = trail_json(db, caller, *parent);
  }
  // An archived project turns off both flags at the end of the answer. Beyond that, canChange
  // follows the sending permission, while canEdit holds only for the sender of a mail that is
  // still a draft.
  const bool writable = !project.archived_at.has_value();
  json answer = {
      {"mailItem",
       {{"id", mail.id},
        {"mailNumber", mail.number.value_or("")},
        {"subject", mail.subject},
        {"body", mail.body},
        {"dateCreated", mail.sent_at.value_or(mail.created_at)},
        {"responseDate", optional_json(mail.response_date)},
        {"isDraft", mail.is_draft},
        {"parentId", optional_json(mail.parent_id)},
        {"threadId", mail.thread_id}}},
      {"mailType", entry_ref_json(db, mail.mail_type_id)},
      {"status", entry_ref_json(db, mail.status_id)},
      {"response", entry_ref_json(db, mail.response_id)},
      {"fromUser", from},
      {"recipients", recipients_json(db, mail.id)},
      {"attachments", attachments_json(db, mail.id)},
      {"customFields", custom_field_values(db, mail)},
      {"mailStatuses", project_mail_entries(db, project, "mail_statuses")},
      {"mailResponses", project_mail_entries(db, project, "mail_responses")},
      {"mailThread", thread_json(db, caller, mail)},
      {"parentMailItems", parents},
      {"project", project_json(db, project)},
      {"canChange", writable && project.permissions.has("can_send_mail")},
      {"canEdit", writable && mail.is_draft && mail.sender_id == caller.user.id}};
  snapshot.commit();
  reply_success(request.response(), answer);
}

// PATCH /api/{organisationId}/{projectId}/mail/{mailId} `{status}` or `{response, responseDate}`
void change_mail(Request& request) {
  auto& db = request.db();
  const auto& project = request.project();
  const auto& caller = request.user();
  const auto body = request.json();
  // The test is for the key, not for a value. A status key that yields no value still counts as
  // given, and that is how a status is removed.
  const bool status_given = body.json().contains("status");
  const bool response_given = body.json().contains("response") || body.json().contains("responseDate");
  if (!status_given && !response_given) throw HttpError(400, "Nothing to change", "Give status or response");
  const auto status = body.optional_string("status", 64);
  const auto response = body.optional_string("response", 64);
  // Response and date are written as a pair further down, so a body that names only one of them
  // clears the other. A client that wants to keep both has to send both.
  auto response_date = body.optional_string("responseDate", 100);
  // An empty date means no date and must be dropped before the format check, which would otherwise
  // be asked to judge an empty string.
  if (response_date && response_date->empty()) response_date.reset();
  if (response_date && !is_response_date(*response_date))
    throw HttpError(400, "Invalid date format. Must be YYYY-MM-DD or ISO8601");
  // The entry must belong to the right list and be offered in this project; a valid id of another
  // project, or a response id given as status, is refused before any write.
  if (status && !is_project_mail_entry(db, project, "mail_statuses", *status))
    throw HttpError(400, "Unknown mail status");
  if (response && !is_project_mail_entry(db, project, "mail_responses", *response))
    throw HttpError(400, "Unknown response type");

  Transaction transaction(db);
  // The mail is read inside the transaction, so the status compared below is the one being
  // replaced. The update and its history row are committed together.
  const auto mail = require_readable_mail(db, caller, project, request.param("mailId"));
  json answer = json::object();
  if (status_given) {
    // Both sides are optionals and two empty ones are equal. Setting the same status again, or
    // removing one that is not there, therefore writes no history row, though the answer still
    // reports success.
    if (mail.status_id != status) {
      db.run("UPDATE mail_items SET status_id = ?2, modified_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?1",
             mail.id, status);
      // The status name is copied into the history, so the entry can later be renamed or deleted
      // without losing what was chosen. On removal the id is null, the inner SELECT finds nothing
      // and the name is stored as null too.
      db.run(
          "INSERT INTO mail_status_changes (mail_item_id, status_id, status_name, user_id) VALUES (?1, ?2, "
          "(SELECT name FROM tool_template_entries WHERE id = ?2), ?3)",
          mail.id, status, caller.user.id);
    }
    answer["status"] = entry_ref_json(db, status);
    answer["message"] = status ? "Status updated successfully" : "Status removed successfully";
  }
  if (response_given) {
    db.run(
        "UPDATE mail_items SET response_id = ?2, response_date = ?3, "
        "modified_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?1",
        mail.id, response, response_date);
    answer["response"] = entry_ref_json(db, response);
    answer["responseDate"] = optional_json(response_date);
    // When a body changes both status and response, this message replaces the one set for the
    // status.
    answer["message"] = "Response updated successfully";
  }
  transaction.commit();
  reply_success(request.response(), answer);
}

// GET /api/{organisationId}/{projectId}/mail/{mailId}/status-history
void status_history(Request& request) {
  auto& db = request.db();
  const auto mail = require_readable_mail(db, request.user(), request.project(), request.param("mailId"));
  // The outer joins keep history rows whose status entry or user has been deleted, since both
  // references turn null on deletion. Changes recorded at the same millisecond are ordered by
  // their rising id.
  auto rows = db.prepare(
      "SELECT c.id, c.status_id, c.status_name, c.created_at, s.name AS current_name, s.style, u.first_name, "
      "u.last_name, u.email FROM mail_status_changes c LEFT JOIN tool_template_entries s ON s.id = c.status_id "
      "LEFT JOIN users u ON u.id = c.user_id WHERE c.mail_item_id = ?1 ORDER BY c.created_at DESC, c.id DESC");
  rows.bind_all(mail.id);
  json changes = json::array();
  while (rows.step()) {
    json status = nullptr;
    // The status object shows the entry's present name, with the recorded name as fallback. Once
    // the entry is deleted the id is null and so is the object, and statusName below still carries
    // the name it had at the time.
    if (const auto id = rows.optional_text("status_id")) {
      status = {{"id", *id},
                {"name", rows.optional_text("current_name").value_or(rows.optional_text("status_name").value_or(""))},
                {"mailStatusStyle", rows.optional_text("style").value_or("default")}};
    }
    changes.push_back({{"id", rows.integer("id")},
                       {"status", status},
                       {"statusName", optional_json(rows.optional_text("status_name"))},
                       {"createdAt", rows.text("created_at")},
                       {"firstName", optional_json(rows.optional_text("first_name"))},
                       {"lastName", optional_json(rows.optional_text("last_name"))},
                       {"email", optional_json(rows.optional_text("email"))}});
  }
  reply_success(request.response(), {{"statusChanges", changes}});
}

// GET /api/mail/{organisationId}/{projectId}/statuses
void statuses(Request& request) {
  reply_success(request.response(),
                {{"statuses", project_mail_entries(request.db(), request.project(), "mail_statuses")}});
}

// The mail's uploaded files that nothing else refers to: no other mail carries them and no body shows them.
std::vector<std::string> files_only_of(Connection& db, const MailRow& mail) {
  // DISTINCT matters when one mail carries the same key twice. The body search looks for the key
  // as plain text in the project's other mails, because an image placed in a body has a key there
  // without needing an attachment row.
  return db.rows(
      "SELECT DISTINCT a.storage_key FROM mail_attachments a WHERE a.mail_item_id = ?1 AND a.storage_key IS NOT NULL "
      "AND NOT EXISTS (SELECT 1 FROM mail_attachments o WHERE o.storage_key = a.storage_key AND o.mail_item_id <> ?1) "
      "AND NOT EXISTS (SELECT 1 FROM mail_items m WHERE m.project_id = ?2 AND m.id <> ?1 "
      "AND instr(m.body, a.storage_key) > 0)",
      [](const Statement& row) { return row.text(0); }, mail.id, mail.project_id);
}

// DELETE /api/mail/{organisationId}/{projectId}/drafts/{id} and /api/mail/{organisationId}/{projectId}/{id}
void delete_draft(Request& request) {
  auto& db = request.db();
  const auto mail = require_readable_mail(db, request.user(), request.project(), request.param("mailId"));
  // A draft is readable only by its sender, so passing the check above and this one means the
  // caller wrote it. That is why the delete routes can ask for no more than the viewing
  // permission.
  if (!mail.is_draft)
    throw HttpError(400, "Only draft mail items can be deleted", "Only draft mail items can be deleted");
  // The keys must be gathered before the row goes, because deleting the mail cascades to its
  // attachment rows and nothing would then tell which files it had.
  const auto keys = files_only_of(db, mail);
  delete_stored_objects(db, request.exchange.state.objects, keys, [&](Connection& c) {
    // The draft test is repeated in the statement itself. If the mail was sent after it was read
    // above, no row matches, the count is 0 and the caller gets a conflict instead of losing a
    // sent mail.
    if (c.run("DELETE FROM mail_items WHERE id = ?1 AND is_draft = 1", mail.id) != 1)
      throw HttpError(409, "This mail has already been sent");
  });
  reply_success(request.response(), {{"message", "Draft deleted successfully"}});
}

}  // namespace

void declare_item_routes(RouteTable& routes) {
  routes.add({.method = "POST", .path = "/api/projects/{projectId}/mail", .scope = Scope::Project,
              .permission = "can_send_mail", .writes = true, .handler = submit_mail});
  // The literal words inbox and drafts also fit the {mailId} pattern of the mail page below, so
  // changes to these paths must keep the lists reachable.
  routes.add({.method = "GET", .path = "/api/project/{organisationId}/{projectId}/mail/inbox",
              .scope = Scope::Project, .permission = "can_view_mail", .handler = inbox});
  routes.add({.method = "GET", .path = "/api/project/{organisationId}/{projectId}/mail/drafts",
              .scope = Scope::Project, .permission = "can_view_mail", .handler = drafts});
  routes.add({.method = "GET", .path = "/api/project/{organisationId}/{projectId}/mail/{mailId}",
              .scope = Scope::Project, .permission = "can_view_mail", .handler = mail_page});
  routes.add({.method = "PATCH", .path = "/api/{organisationId}/{projectId}/mail/{mailId}", .scope = Scope::Project,
              .permission = "can_send_mail", .writes = true, .handler = change_mail});
  routes.add({.method = "GET", .path = "/api/{organisationId}/{projectId}/mail/{mailId}/status-history",
              .scope = Scope::Project, .permission = "can_view_mail", .handler = status_history});
  routes.add({.method = "GET", .path = "/api/mail/{organisationId}/{projectId}/statuses", .scope = Scope::Project,
              .permission = "can_view_mail", .handler = statuses});
  // Both delete paths name their last part mailId because the shared handler reads the parameter
  // by that name.
  routes.add({.method = "DELETE", .path = "/api/mail/{organisationId}/{projectId}/drafts/{mailId}",
              .scope = Scope::Project, .permission = "can_view_mail", .writes = true, .handler = delete_draft});
  routes.add({.method = "DELETE", .path = "/api/mail/{organisationId}/{projectId}/{mailId}", .scope = Scope::Project,
              .permission = "can_view_mail", .writes = true, .handler = delete_draft});
}

}  // namespace mavoli::service::tools::mail
