// The compose page's data: the initial form (an edited draft, a reply, a reply to all, a forward, documents
// to transmit, a given type or subject), the choices the form offers and the trail of earlier messages.

#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/plain_text.hpp"
#include "core/tool_template_entries.hpp"
#include "tools/directory_scope.hpp"
#include "tools/identity_json.hpp"
#include "tools/mail/mail_personal.hpp"
#include "tools/mail/mail_records.hpp"
#include "tools/mail/mail_routes.hpp"
#include "tools/mail/mail_store.hpp"
#include "tools/mail_templates.hpp"

namespace mavoli::service::tools::mail {
namespace {

using nlohmann::json;

// Counted in split_ids after blanks and repeats are dropped, so naming one document twice uses up
// one place.
constexpr std::size_t kMaxDocumentsPerMail = 200;

// The starting point that compose_data overwrites field by field; a key it leaves alone keeps the
// value given here, so the form has the same keys in every mode.
json empty_form() {
  return {{"mailType", nullptr},   {"to", json::array()},  {"cc", json::array()},
          {"response", nullptr},   {"responseDate", nullptr}, {"status", nullptr},
          {"subject", ""},         {"body", ""},           {"parentId", nullptr},
          {"isDraft", false},      {"mailId", nullptr},    {"customFields", json::object()},
          {"attachments", json::array()}};
}

// The form's entries of the mail's recipients of one kind, leaving out `except` (a user id).
json recipient_entries(Connection& db, const std::string& mail_id, std::string_view kind, std::string_view except) {
  // Each entry reads "email|membership id", with nothing after the bar for a recipient without a
  // membership. The IS NULL test is needed because NULL <> ?3 is not true in SQL, which would drop
  // recipients who have no user id.
  return json(db.rows(
      "SELECT email || '|' || COALESCE(organisation_user_id, '') FROM mail_recipients WHERE mail_item_id = ?1 "
      "AND kind = ?2 AND (user_id IS NULL OR user_id <> ?3) ORDER BY position",
      [](const Statement& row) { return row.text(0); }, mail_id, std::string(kind), std::string(except)));
}

// The sender's form entry, or null when they left the organisation they wrote for.
json sender_entry(Connection& db, const MailRow& mail) {
  // Has the same "email|membership id" shape as recipient_entries, so that push_unique can
  // recognise the same person in both. The inner join on the membership is what yields no row once
  // the sender has left.
  auto row = db.prepare(
      "SELECT u.email || '|' || om.id FROM users u JOIN organisation_members om ON om.user_id = u.id "
      "AND om.organisation_id = ?2 WHERE u.id = ?1");
  row.bind_all(mail.sender_id.value_or(""), mail.sender_organisation_id.value_or(""));
  return row.step() ? json(row.text(0)) : json(nullptr);
}

// Drops the id of each stored attachment row, since the form describes attachments by content and
// a forward puts them on a different mail.
json form_attachments(Connection& db, const std::string& mail_id) {
  json out = json::array();
  for (auto attachment : attachments_json(db, mail_id)) {
    attachment.erase("id");
    out.push_back(attachment);
  }
  return out;
}

// Ignoring null lets callers pass the result of sender_entry unchecked. The first occurrence keeps
// its place in the list.
void push_unique(json& list, const json& entry) {
  if (entry.is_null()) return;
  for (const auto& existing : list)
    if (existing == entry) return;
  list.push_back(entry);
}

// At most 200 characters (the form's limit), never cut inside one.
std::string clipped_subject(const std::string& subject) {
  // In UTF-8 every byte after the first of a character has the top bits 10, so only other bytes
  // are counted. The loop stops on the first byte of character 201, leaving `at` as the length of
  // the first 200: 150 two-byte letters, 300 bytes, are kept whole.
  std::size_t characters = 0, at = 0;
  for (; at < subject.size(); ++at) {
    if ((static_cast<unsigned char>(subject[at]) & 0xC0) != 0x80 && ++characters > 200) break;
  }
  return subject.substr(0, at);
}

// "Re: subject", unless the subject already starts so.
std::string prefixed_subject(std::string_view prefix, const std::string& subject) {
  // The comparison ignores ASCII case, so "RE: Slab" is returned unchanged for "Re:". Only the
  // same prefix counts: forwarding "Re: Slab" gives "Fw: Re: Slab".
  if (ascii_lower(subject).starts_with(ascii_lower(prefix))) return subject;
  return clipped_subject(std::string(prefix) + " " + subject);
}

// Reads a comma-separated list, keeping the order of first mention: "b, a,,b" gives b and a. The
// set finds repeats, the vector holds the order.
std::vector<std::string> split_ids(const std::string& text) {
  std::vector<std::string> ids;
  std::set<std::string> seen;
  std::stringstream stream(text);
  std::string id;
  while (std::getline(stream, id, ',')) {
    id = trimmed(id);
    if (id.empty()) continue;
    // The length is measured in bytes after trimming, so spaces around an id do not count.
    if (id.size() > 64) throw HttpError(400, "Invalid document id");
    if (seen.insert(id).second) ids.push_back(id);
  }
  if (ids.size() > kMaxDocumentsPerMail) throw HttpError(400, "Too many documents");
  return ids;
}

// One "document-reference" attachment for each document of the project the caller may read.
json document_attachments(Connection& db, const ProjectAccess& project, const std::string& ids_text) {
  // The route itself asks only for can_send_mail, so the right to read documents has to be checked
  // here.
  if (!project.permissions.has("can_view_documents")) throw HttpError(403, "Access denied");
  json out = json::array();
  // The project is part of the condition, so a document of another project counts as not found.
  auto row = db.prepare(
      "SELECT s.file_name, s.size FROM document_register d JOIN stored_documents s ON s.id = d.document_id "
      "WHERE d.document_id = ?1 AND d.project_id = ?2");
  for (const auto& id : split_ids(ids_text)) {
    row.reset();
    row.bind_all(id, project.id);
    // One unknown id fails the whole request; the list is never silently shortened.
    if (!row.step()) throw HttpError(404, "Document not found");
    out.push_back({{"attachmentType", "document-reference"},
                   {"name", "Document: " + row.text(0)},
                   {"size", row.integer(1)},
                   {"type", nullptr},
                   {"key", nullptr},
                   {"referenceId", id}});
  }
  return out;
}

// The expression o.id <> ?2 sorts as 0 for the project's own organisation and 1 for the others,
// which puts its people first. Sorting by o.id after the name keeps two organisations of the same
// name apart.
json users_by_organisation(Connection& db, const ProjectAccess& project) {
  auto rows = db.prepare(
      "SELECT o.id AS org_id, o.name AS org_name, u.id, u.email, u.first_name, u.last_name, u.avatar_key, "
      "om.id AS member_id FROM project_members pm JOIN users u ON u.id = pm.user_id "
      "JOIN organisation_members om ON om.id = " + std::string(kShownOrganisationMember) +
      " JOIN organisations o ON o.id = om.organisation_id WHERE pm.project_id = ?1 "
      "ORDER BY o.id <> ?2, lower(o.name), o.id, lower(u.first_name), lower(u.last_name), u.email");
  rows.bind_all(project.id, project.organisation_id);
  json out = json::array();
  while (rows.step()) {
    // A new group opens whenever the organisation changes from the previous row. This relies on
    // the query's order: if an organisation's rows were not adjacent, it would appear more than
    // once.
    if (out.empty() || out.back()["id"] != rows.text("org_id"))
      out.push_back({{"id", rows.text("org_id")}, {"name", rows.text("org_name")}, {"users", json::array()}});
    out.back()["users"].push_back({{"id", rows.text("id")},
                                   {"email", rows.text("email")},
                                   {"firstName", optional_json(rows.optional_text("first_name"))},
                                   {"lastName", optional_json(rows.optional_text("last_name"))},
                                   {"organisationUserId", rows.text("member_id")},
                                   {"avatarUrl", storage_url(rows.optional_text("avatar_key"))},
                                   {"avatarStorageKey", optional_json(rows.optional_text("avatar_key"))}});
  }
  return out;
}

// The count is a subquery, not a join, so a group without members is still listed, with
// memberCount 0.
json distribution_groups(Connection& db, const ProjectAccess& project) {
  auto rows = db.prepare(
      "SELECT g.id, g.name, (SELECT COUNT(*) FROM distribution_group_members m WHERE m.group_id = g.id) "
      "FROM distribution_groups g WHERE g.project_id = ?1 ORDER BY lower(g.name), g.id");
  rows.bind_all(project.id);
  json out = json::array();
  while (rows.step()) out.push_back({{"id", rows.text(0)}, {"name", rows.text(1)}, {"memberCount", rows.integer(2)}});
  return out;
}

// Lists the project's templates first, then the organisation's, then the user's own; source tells
// the reader which of the three an entry came from.
json text_templates(Connection& db, const ProjectAccess& project, const std::string& user_id) {
  json out = json::array();
  const auto add = [&out](json list, const char* source) {
    for (auto& entry : list) {
      entry["source"] = source;
      out.push_back(entry);
    }
  };
  add(mail_templates::text_templates_json(db, project.organisation_id, project.id), "Project");
  // nullopt in place of the project id asks for the templates outside any project.
  add(mail_templates::text_templates_json(db, project.organisation_id, std::nullopt), "Organisation");
  auto personal = personal_templates_json(db, user_id);
  for (auto& entry : personal) entry["mailTypeIds"] = nullptr;
  add(personal, "User");
  return out;
}

// Maps each mail type's id to its fields, in position order. A type without custom fields still
// gets an empty array, so a lookup by any offered type finds a key.
json custom_fields_by_type(Connection& db, const json& types) {
  json out = json::object();
  auto rows = db.prepare(
      "SELECT id, mail_type_id, name, field_type, required, position FROM mail_type_custom_fields "
      "WHERE mail_type_id = ?1 ORDER BY position, name");
  for (const auto& type : types) {
    const auto id = type["id"].get<std::string>();
    // One prepared statement serves all types and has to be reset before the next id is bound.
    rows.reset();
    rows.bind_all(id);
    json fields = json::array();
    while (rows.step()) {
      fields.push_back({{"id", rows.text(0)},
                        {"mailTypeId", rows.text(1)},
                        {"name", rows.text(2)},
                        {"fieldType", rows.text(3)},
                        {"required", rows.integer(4) != 0},
                        {"position", rows.integer(5)}});
    }
    out[id] = fields;
  }
  return out;
}

// False for nullopt, so callers may dereference the id once this has returned true.
bool has_type(const json& types, const std::optional<std::string>& id) {
  if (!id) return false;
  for (const auto& type : types)
    if (type["id"] == *id) return true;
  return false;
}

// GET /api/project/{organisationId}/{projectId}/mail/create
void compose_data(Request& request) {
  auto& db = request.db();
  const auto& project = request.project();
  const auto& caller = request.user();
  const auto me = caller.user.id;
  // One transaction around all the reads keeps the form, the choices and the trail consistent with
  // each other; a deferred one takes no write lock at its start.
  Transaction snapshot(db, Transaction::Kind::Deferred);
  const auto types = project_mail_entries(db, project, "mail_types");
  auto form = empty_form();
  json trail = json::array();
  std::string signature_kind = "new";

  // A parameter holding only blanks counts as absent, so "?reply=&forward=5" is a forward.
  const auto query = [&request](const char* key) -> std::optional<std::string> {
    auto value = request.query(key);
    if (value && trimmed(*value).empty()) return std::nullopt;
    return value;
  };
  // A type the project does not offer is ignored, not refused, and the form keeps its null.
  if (const auto type = query("type"); has_type(types, type)) form["mailType"] = *type;
  // Line breaks are dealt with and the ends trimmed before clipping, so the 200 characters are
  // counted on the cleaned text.
  if (const auto subject = query("subject")) form["subject"] = clipped_subject(trimmed(single_line(*subject)));

  // Editing takes precedence: with edit present, the reply, replyAll, forward and documents
  // parameters are not looked at, and the draft's own type and subject replace those from the
  // query.
  if (const auto edit = query("edit")) {
    const auto mail = require_readable_mail(db, caller, project, *edit);
    // Being able to read the mail is not enough: it must be a draft written by the caller.
    // Otherwise the answer is the same "not found", whichever condition failed.
    if (!mail.is_draft || mail.sender_id != me) throw HttpError(404, "Draft not found");
    form["mailType"] = optional_json(mail.mail_type_id);
    form["to"] = recipient_entries(db, mail.id, "to", "");
    form["cc"] = recipient_entries(db, mail.id, "cc", "");
    form["response"] = optional_json(mail.response_id);
    form["responseDate"] = optional_json(mail.response_date);
    form["status"] = optional_json(mail.status_id);
    form["subject"] = mail.subject;
    form["body"] = mail.body;
    form["parentId"] = optional_json(mail.parent_id);
    form["isDraft"] = true;
    form["mailId"] = mail.id;
    // With exceptions switched off, unreadable text parses to a discarded value, which is not an
    // object; the next line then turns it into an empty one, and the draft still opens.
    form["customFields"] = json::parse(mail.custom_fields, nullptr, false);
    if (!form["customFields"].is_object()) form["customFields"] = json::object();
    form["attachments"] = form_attachments(db, mail.id);
    // The trail starts at the parent because the draft itself is already in the form. If the
    // parent is not found, the trail stays empty.
    if (mail.parent_id) {
      if (const auto parent = find_mail(db, *mail.parent_id)) trail = trail_json(db, caller, *parent);
    }
  } else {
    std::optional<std::string> original_id;
    std::string mode;
    // The first parameter present wins, in this order, so a request with both reply and forward is
    // treated as a reply.
    for (const char* key : {"reply", "replyAll", "forward"}) {
      if (const auto value = query(key)) {
        original_id = value;
        mode = key;
        break;
      }
    }
    if (original_id) {
      const auto original = require_readable_mail(db, caller, project, *original_id);
      if (original.is_draft) throw HttpError(404, "Mail not found", "Mail item not found");
      // A valid type given in the query has already been set and wins over the original's; a type
      // the project does not offer is not carried over.
      if (has_type(types, original.mail_type_id) && form["mailType"].is_null())
        form["mailType"] = *original.mail_type_id;
      form["parentId"] = original.id;
      trail = trail_json(db, caller, original);
      if (mode == "forward") {
        signature_kind = "forward";
        // Replaces any subject from the query. A forward takes the attachments along and leaves
        // the recipients empty, whereas a reply does the reverse.
        form["subject"] = prefixed_subject("Fw:", original.subject);
        form["attachments"] = form_attachments(db, original.id);
      } else {
        signature_kind = "reply";
        form["subject"] = prefixed_subject("Re:", original.subject);
        json to = json::array();
        json cc = json::array();
        // Replying to one's own mail goes to those it was sent to.
        if (original.sender_id != me) push_unique(to, sender_entry(db, original));
        // For a mail from S to me and A, with C in copy, reply goes to S, and replyAll to S and A
        // with C in copy. For my own mail to A and B, with C in copy, reply goes to A and B, and
        // replyAll adds C in copy.
        if (mode == "replyAll" || original.sender_id == me) {
          for (const auto& entry : recipient_entries(db, original.id, "to", me)) push_unique(to, entry);
        }
        if (mode == "replyAll") {
          // Someone already among the main recipients is not repeated in copy.
          for (const auto& entry : recipient_entries(db, original.id, "cc", me))
            if (std::find(to.begin(), to.end(), entry) == to.end()) push_unique(cc, entry);
        }
        form["to"] = to;
        form["cc"] = cc;
      }
    }
    // Works with or without an original: the documents are added after any attachments a forward
    // has brought along.
    if (const auto documents = query("documents")) {
      auto attachments = form["attachments"];
      for (const auto& entry : document_attachments(db, project, *documents)) attachments.push_back(entry);
      form["attachments"] = attachments;
    }
  }

  // These queries still run inside the transaction opened above, so the choices match the form
  // they belong to.
  json answer = {{"form", form},
                 {"mailTypes", types},
                 {"mailStatuses", project_mail_entries(db, project, "mail_statuses")},
                 {"mailResponses", project_mail_entries(db, project, "mail_responses")},
                 {"usersByOrg", users_by_organisation(db, project)},
                 {"distributionGroups", distribution_groups(db, project)},
                 {"mailTextTemplates", text_templates(db, project, me)},
                 {"mailSignatures", signatures_json(db, me)},
                 {"signatureKind", signature_kind},
                 {"customFieldsByType", custom_fields_by_type(db, types)},
                 {"optedOutUserIds", opted_out_user_ids(db, project.id)},
                 {"mailTrail", trail},
                 {"hasOrgTemplates", organisation_has_templates(db, project.organisation_id, "mail")},
                 {"hasToolSettings", has_tool_settings(db, project.id, "mail")}};
  // Nothing was written; the commit ends the read transaction before the answer is sent.
  snapshot.commit();
  reply_json(request.response(), 200, answer);
}

}  // namespace

// The organisation and project come from the path, and the route is not marked as writing, since
// composing only reads.
void declare_compose_routes(RouteTable& routes) {
  routes.add({.method = "GET", .path = "/api/project/{organisationId}/{projectId}/mail/create",
              .scope = Scope::Project, .permission = "can_send_mail", .handler = compose_data});
}

}  // namespace mavoli::service::tools::mail
