/*
 * Creates the mail tables, decides who may read a mail, and turns mail rows into the JSON that
 * pages and lists show. Single mails are loaded by find_mail and filtered by may_read_mail, and
 * require_readable_mail joins the two for requests that name a mail in their path. The builders
 * for people, recipients, attachments and list entries query by id and do no access check of their
 * own, so a mail must have passed the check before they are called. The inbox and drafts lists
 * take another way and fetch everything with three joined queries. The column lists kept as
 * constants are tied to the functions that read them by name, and each pair has to change
 * together.
 */
#include "tools/mail/mail_records.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "core/http_error.hpp"
#include "core/plain_text.hpp"
#include "core/tool_template_entries.hpp"
#include "tools/directory_scope.hpp"
#include "tools/identity_json.hpp"

namespace mavoli::service::tools::mail {
namespace {

using nlohmann::json;

// read_mail fetches each of these by name, so a column added there must be added here as well.
// body_text is left out because MailRow is filled without it; the list query selects it for
// itself.
constexpr std::string_view kMailColumns =
    "id, organisation_id, project_id, number, is_draft, mail_type_id, status_id, response_id, response_date, "
    "subject, body, parent_id, thread_id, sender_id, sender_organisation_id, custom_fields, created_at, sent_at";

// Columns that may be NULL in the table are read with optional_text, and those declared NOT NULL
// with text. Keep this in step with create_mail_tables when a column changes.
MailRow read_mail(const Statement& row) {
  MailRow mail;
  mail.id = row.text("id");
  mail.organisation_id = row.text("organisation_id");
  mail.project_id = row.text("project_id");
  mail.number = row.optional_text("number");
  mail.is_draft = row.flag("is_draft");
  mail.mail_type_id = row.optional_text("mail_type_id");
  mail.status_id = row.optional_text("status_id");
  mail.response_id = row.optional_text("response_id");
  mail.response_date = row.optional_text("response_date");
  mail.subject = row.text("subject");
  mail.body = row.text("body");
  mail.parent_id = row.optional_text("parent_id");
  mail.thread_id = row.text("thread_id");
  mail.sender_id = row.optional_text("sender_id");
  mail.sender_organisation_id = row.optional_text("sender_organisation_id");
  mail.custom_fields = row.text("custom_fields");
  mail.created_at = row.text("created_at");
  mail.sent_at = row.optional_text("sent_at");
  return mail;
}

// The person columns for user `u`, membership `om` and organisation `o` of a query.
constexpr std::string_view kPersonColumns =
    "u.id AS p_id, u.first_name AS p_first, u.last_name AS p_last, u.email AS p_email, u.avatar_key AS p_avatar, "
    "om.id AS p_member, o.id AS p_org, o.name AS p_org_name, o.logo_key AS p_org_logo";

// Expects a row selected with kAttachmentColumns. An uploaded file has a key, while a reference to
// a record has a null key, as the table's CHECK demands.
json attachment_json(const Statement& row) {
  return {{"id", row.text("id")},
          {"attachmentType", row.text("attachment_type")},
          {"name", row.text("name")},
          {"size", row.optional_integer("size") ? json(*row.optional_integer("size")) : json(nullptr)},
          {"type", optional_json(row.optional_text("content_type"))},
          {"key", optional_json(row.optional_text("storage_key"))},
          {"referenceId", optional_json(row.optional_text("reference_id"))}};
}

// The query using these columns has to give mail_attachments the alias a.
const std::string kAttachmentColumns =
    "a.id, a.attachment_type, a.name, a.size, a.content_type, a.storage_key, a.reference_id";

// Decodes the entities an editor writes; anything else is kept as written.
void append_entity(std::string_view html, std::size_t& at, std::string& out) {
  // Each entity is decoded once, because the position moves past the whole match: "&amp;lt;"
  // becomes "&lt;" and not "<". The match is exact, so an entity in capitals or a numeric one not
  // in this table stays as written.
  static const std::pair<std::string_view, std::string_view> kEntities[] = {
      {"&nbsp;", " "}, {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"}};
  for (const auto& [entity, text] : kEntities) {
    if (html.substr(at, entity.size()) == entity) {
      out += text;
      at += entity.size();
      return;
    }
  }
  out += '&';
  // A bare ampersand must still move the position by one; otherwise the loop in body_text would
  // stay on the same character for good.
  ++at;
}

}  // namespace

// Runs as the module's first migration. Many drafts can exist in one project despite the UNIQUE
// rule, because SQLite treats NULL numbers as different from each other. thread_id carries no
// foreign key, so a thread outlives the deletion of any of its mails, and replies to a deleted
// mail stay with an empty parent_id. An entry that a mail uses cannot be deleted, whereas history
// rows only lose their link to it.
void create_mail_tables(Connection& db) {
  db.exec(R"sql(
-- A project's mail item: a draft (no number) until sent. The type, status and response are entries of the
-- mail lists; an entry in use cannot be deleted.
CREATE TABLE mail_items (
  id TEXT PRIMARY KEY,
  organisation_id TEXT NOT NULL REFERENCES organisations (id) ON DELETE CASCADE,
  project_id TEXT NOT NULL REFERENCES projects (id) ON DELETE CASCADE,
  number TEXT,
  is_draft INTEGER NOT NULL DEFAULT 1 CHECK (is_draft IN (0, 1)),
  mail_type_id TEXT REFERENCES tool_template_entries (id),
  status_id TEXT REFERENCES tool_template_entries (id),
  response_id TEXT REFERENCES tool_template_entries (id),
  response_date TEXT,
  subject TEXT NOT NULL,
  body TEXT NOT NULL DEFAULT '',
  body_text TEXT NOT NULL DEFAULT '',
  parent_id TEXT REFERENCES mail_items (id) ON DELETE SET NULL,
  thread_id TEXT NOT NULL,
  sender_id TEXT REFERENCES users (id) ON DELETE SET NULL,
  sender_organisation_id TEXT REFERENCES organisations (id) ON DELETE SET NULL,
  custom_fields TEXT NOT NULL DEFAULT '{}',
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  sent_at TEXT,
  modified_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  CHECK ((is_draft = 1 AND number IS NULL) OR (is_draft = 0 AND number IS NOT NULL)),
  UNIQUE (project_id, number)
);
CREATE INDEX mail_items_by_project ON mail_items (project_id, is_draft, sent_at);
CREATE INDEX mail_items_by_thread ON mail_items (thread_id);
CREATE INDEX mail_items_by_sender ON mail_items (sender_id, is_draft);

-- Whom a mail is addressed to, in the order chosen: the person, the organisation membership they were chosen
-- under and that organisation, and the address used.
CREATE TABLE mail_recipients (
  mail_item_id TEXT NOT NULL REFERENCES mail_items (id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('to', 'cc')),
  position INTEGER NOT NULL,
  user_id TEXT REFERENCES users (id) ON DELETE SET NULL,
  organisation_user_id TEXT,
  organisation_id TEXT REFERENCES organisations (id) ON DELETE SET NULL,
  email TEXT NOT NULL,
  PRIMARY KEY (mail_item_id, kind, position)
);
CREATE INDEX mail_recipients_by_organisation ON mail_recipients (organisation_id);
CREATE INDEX mail_recipients_by_user ON mail_recipients (user_id);

-- What a mail carries: uploaded files (by storage key) and references to records of the tools.
CREATE TABLE mail_attachments (
  id TEXT PRIMARY KEY,
  mail_item_id TEXT NOT NULL REFERENCES mail_items (id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  attachment_type TEXT NOT NULL,
  name TEXT NOT NULL,
  size INTEGER,
  content_type TEXT,
  storage_key TEXT,
  reference_id TEXT,
  CHECK ((attachment_type = 'local') = (storage_key IS NOT NULL))
);
CREATE INDEX mail_attachments_by_mail ON mail_attachments (mail_item_id, position);
CREATE INDEX mail_attachments_by_reference ON mail_attachments (attachment_type, reference_id);
CREATE INDEX mail_attachments_by_key ON mail_attachments (storage_key);

-- Every change of a mail's status (a null status: removed), with the name it had then.
CREATE TABLE mail_status_changes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  mail_item_id TEXT NOT NULL REFERENCES mail_items (id) ON DELETE CASCADE,
  status_id TEXT REFERENCES tool_template_entries (id) ON DELETE SET NULL,
  status_name TEXT,
  user_id TEXT REFERENCES users (id) ON DELETE SET NULL,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE INDEX mail_status_changes_by_mail ON mail_status_changes (mail_item_id);

-- A person's own signatures and text templates, available in every project.
CREATE TABLE mail_signatures (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  content TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE INDEX mail_signatures_by_user ON mail_signatures (user_id);

CREATE TABLE mail_signature_defaults (
  user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('new', 'reply', 'forward')),
  signature_id TEXT NOT NULL REFERENCES mail_signatures (id) ON DELETE CASCADE,
  PRIMARY KEY (user_id, kind)
);

CREATE TABLE mail_personal_text_templates (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  description TEXT,
  content TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE INDEX mail_personal_text_templates_by_user ON mail_personal_text_templates (user_id);
)sql");
}

// Looks the mail up by id alone, in whatever project it is, and checks no rights. Callers that
// show the result to a person have to apply may_read_mail.
std::optional<MailRow> find_mail(Connection& db, std::string_view id) {
  auto row = db.prepare("SELECT " + std::string(kMailColumns) + " FROM mail_items WHERE id = ?1");
  row.bind_all(id);
  if (!row.step()) return std::nullopt;
  return read_mail(row);
}

bool may_read_mail(const RequestContext& caller, const MailRow& mail) {
  const auto* project = caller.project(mail.project_id);
  // Having no access to the mail's project and lacking the viewing permission there count the
  // same.
  if (project == nullptr || !project->permissions.has("can_view_mail")) return false;
  // A sent mail is open to everyone with the viewing permission, whether or not they are among its
  // recipients. A draft is open to its sender only; once that user is deleted, sender_id is empty,
  // equals no id, and nobody can read the draft.
  return !mail.is_draft || mail.sender_id == caller.user.id;
}

MailRow require_readable_mail(Connection& db, const RequestContext& caller, const ProjectAccess& project,
                              std::string_view id) {
  auto mail = find_mail(db, id);
  // All three failures give the same 404, so the answer does not reveal that a mail exists
  // elsewhere. The project test is needed besides the reading test, because the caller may well
  // have access to the other project while the route was granted for this one.
  if (!mail || mail->project_id != project.id || !may_read_mail(caller, *mail))
    throw HttpError(404, "Mail not found", "Mail item not found");
  return *mail;
}

// Turns an HTML body into plain text in one pass. Blanks are not copied but remembered in a flag
// and written ahead of the next visible character. "<p>Hello <b>wor</b>ld</p><p>A&amp;B</p>" gives
// "Hello world A&B": the bold tags leave the word whole, while the paragraph end separates it from
// the next.
std::string body_text(std::string_view html) {
  std::string out;
  out.reserve(html.size());
  bool space = false;
  for (std::size_t at = 0; at < html.size();) {
    const char c = html[at];
    if (c == '<') {
      const auto end = html.find('>', at);
      // A "<" with no ">" anywhere after it ends the text there, and the rest of the body is
      // dropped.
      if (end == std::string_view::npos) break;
      // A block or a line break ends a word; inline markup (bold, links) does not.
      auto name_start = at + 1;
      // Skipping the slash makes a closing tag count like its opening one, so "</p>" also ends a
      // word.
      if (name_start < end && html[name_start] == '/') ++name_start;
      auto name_end = name_start;
      while (name_end < end && std::isalnum(static_cast<unsigned char>(html[name_end]))) ++name_end;
      static const std::set<std::string> kBlocks = {"p",  "div", "br", "li", "ul", "ol", "tr", "td", "th",
                                                    "h1", "h2",  "h3", "h4", "h5", "h6", "blockquote", "hr",
                                                    "table", "img"};
      // Lowering the name lets "<BR>" match as well.
      if (kBlocks.contains(ascii_lower(html.substr(name_start, name_end - name_start)))) space = true;
      at = end + 1;
      continue;
    }
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      space = true;
      ++at;
      continue;
    }
    // Waiting for the next character keeps blanks off the start of the text, and turns a run of
    // spaces and line breaks in the source into one.
    if (space && !out.empty()) out += ' ';
    space = false;
    if (c == '&') {
      append_entity(html, at, out);
      // A decoded "&nbsp;" has just put a blank into the output. It is taken back and noted in the
      // flag, so that it is treated like any other blank: "a&nbsp;b" gives "a b", and "a&nbsp;"
      // gives "a".
      if (!out.empty() && out.back() == ' ') {
        out.pop_back();
        space = true;
      }
      continue;
    }
    out += c;
    ++at;
  }
  return out;
}

json organisation_logo_url(const std::optional<std::string>& key) {
  return key ? json("/api/organisations/image/" + *key) : json(nullptr);
}

// Needs a row selected with kPersonColumns. The person comes from an outer join in some queries,
// so a null p_id means there is no such user and the result is null; a missing organisation makes
// only that member null.
json person_json(const Statement& row) {
  if (row.is_null("p_id")) return nullptr;
  json organisation = nullptr;
  if (!row.is_null("p_org")) {
    organisation = {{"id", row.text("p_org")},
                    {"name", row.text("p_org_name")},
                    {"logoUrl", organisation_logo_url(row.optional_text("p_org_logo"))}};
  }
  return {{"id", row.text("p_id")},
          {"firstName", optional_json(row.optional_text("p_first"))},
          {"lastName", optional_json(row.optional_text("p_last"))},
          {"email", row.text("p_email")},
          {"avatarStorageKey", optional_json(row.optional_text("p_avatar"))},
          {"avatarUrl", storage_url(row.optional_text("p_avatar"))},
          {"organisationUserId", optional_json(row.optional_text("p_member"))},
          {"organisation", organisation}};
}

// Joins the first and last name and falls back to the email: "A" and "B" give "A B", a last name
// alone gives "B", and no names give the email. A null person, as person_of may return, gives an
// empty string.
std::string person_name(const json& person) {
  if (!person.is_object()) return "";
  const auto first = person.value("firstName", json(nullptr));
  const auto last = person.value("lastName", json(nullptr));
  std::string name;
  if (first.is_string()) name = first.get<std::string>();
  if (last.is_string() && !last.get<std::string>().empty()) name += (name.empty() ? "" : " ") + last.get<std::string>();
  return name.empty() ? person.value("email", "") : name;
}

json person_of(Connection& db, const std::optional<std::string>& user_id,
               const std::optional<std::string>& organisation_id) {
  if (!user_id) return nullptr;
  // The organisation is the one passed in, for a mail the one recorded with it, and not looked up
  // from the person's memberships. Someone who has since left it is still shown under it, with a
  // null organisationUserId. Without an organisation id the join finds nothing, and the person is
  // returned alone.
  auto row = db.prepare("SELECT " + std::string(kPersonColumns) +
                        " FROM users u LEFT JOIN organisations o ON o.id = ?2 "
                        "LEFT JOIN organisation_members om ON om.user_id = u.id AND om.organisation_id = o.id "
                        "WHERE u.id = ?1");
  row.bind_all(*user_id, organisation_id);
  return row.step() ? person_json(row) : json(nullptr);
}

json attachments_json(Connection& db, std::string_view mail_id) {
  auto rows = db.prepare("SELECT " + kAttachmentColumns +
                         " FROM mail_attachments a WHERE a.mail_item_id = ?1 ORDER BY a.position");
  rows.bind_all(mail_id);
  json out = json::array();
  while (rows.step()) out.push_back(attachment_json(rows));
  return out;
}

json recipients_json(Connection& db, std::string_view mail_id) {
  // The comparison r.kind = 'cc' is 0 for "to" and 1 for "cc", so the main recipients come first,
  // each group in the order chosen. Outer joins keep recipients whose user or organisation no
  // longer exists.
  auto rows = db.prepare("SELECT r.kind, r.email AS r_email, " + std::string(kPersonColumns) +
                         " FROM mail_recipients r LEFT JOIN users u ON u.id = r.user_id "
                         "LEFT JOIN organisations o ON o.id = r.organisation_id "
                         "LEFT JOIN organisation_members om ON om.id = r.organisation_user_id "
                         "WHERE r.mail_item_id = ?1 ORDER BY r.kind = 'cc', r.position");
  rows.bind_all(mail_id);
  json out = json::array();
  while (rows.step()) {
    auto user = person_json(rows);
    // For a deleted user the address saved with the mail still tells who was written to. This
    // smaller object has no id, organisation or avatar members, so readers must not count on them.
    if (user.is_null()) user = {{"email", rows.text("r_email")}, {"firstName", nullptr}, {"lastName", nullptr}};
    out.push_back({{"type", rows.text("kind")}, {"user", user}});
  }
  return out;
}

// Gives null both for a missing id and for an entry that cannot be found, so callers can pass an
// optional column straight through.
json entry_ref_json(Connection& db, const std::optional<std::string>& entry_id) {
  if (!entry_id) return nullptr;
  auto row = db.prepare("SELECT id, name, style, list FROM tool_template_entries WHERE id = ?1");
  row.bind_all(*entry_id);
  if (!row.step()) return nullptr;
  json out = {{"id", row.text(0)}, {"name", row.text(1)}};
  // Only statuses carry a style, and one without a style of its own is reported as "default".
  // Types and responses come out with id and name alone.
  if (row.text(3) == "mail_statuses") out["mailStatusStyle"] = row.optional_text(2).value_or("default");
  return out;
}

json trail_entry_json(Connection& db, const MailRow& mail) {
  json to = json::array();
  json cc = json::array();
  for (const auto& recipient : recipients_json(db, mail.id))
    (recipient["type"] == "to" ? to : cc).push_back(recipient["user"]);
  return {{"id", mail.id},
          {"mailNumber", mail.number.value_or("")},
          {"subject", mail.subject},
          {"body", mail.body},
          {"dateCreated", mail.sent_at.value_or(mail.created_at)},
          {"isDraft", mail.is_draft},
          {"from", person_of(db, mail.sender_id, mail.sender_organisation_id)},
          {"to", to},
          {"cc", cc},
          {"mailType", entry_ref_json(db, mail.mail_type_id)},
          {"response", entry_ref_json(db, mail.response_id)},
          {"responseDate", optional_json(mail.response_date)},
          {"attachments", attachments_json(db, mail.id)}};
}

// Walks from the given mail up through its parents, so the newest comes first and the first mail
// of the thread last.
json trail_json(Connection& db, const RequestContext& caller, const MailRow& mail) {
  json out = json::array();
  std::optional<MailRow> current = mail;
  // A thread is a chain of parents; the bound guards against a cycle written by hand into the database.
  for (int depth = 0; current && depth < 200; ++depth) {
    // The walk ends at the first mail the caller may not read; older ones beyond it are left out
    // too, even if they could be read.
    if (!may_read_mail(caller, *current)) break;
    out.push_back(trail_entry_json(db, *current));
    // The chain also ends where a parent was deleted, since the reference then became null.
    current = current->parent_id ? find_mail(db, *current->parent_id) : std::nullopt;
  }
  return out;
}

// The caller's list can also hold organisations they are no member of, and those must not count
// when mail_list_json decides what is outbound.
std::vector<std::string> member_organisations(const RequestContext& caller) {
  std::vector<std::string> out;
  for (const auto& organisation : caller.organisations)
    if (organisation.is_member) out.push_back(organisation.id);
  return out;
}

// Builds a whole list with three queries, for recipients, attachments and the mails themselves,
// however many mails there are. The first two fill maps keyed by mail id, and the last loop picks
// from them.
json mail_list_json(Connection& db, const RequestContext& caller, const ProjectAccess& project, bool drafts) {
  // All three queries share this condition, so each has to call mail_items m. The inbox does not
  // depend on the user, but its always true test on ?2 keeps that parameter in the text, and the
  // same two values can be bound in both cases.
  const std::string where = drafts ? "m.project_id = ?1 AND m.is_draft = 1 AND m.sender_id = ?2"
                                   : "m.project_id = ?1 AND m.is_draft = 0 AND ?2 IS NOT NULL";
  // Recipients and attachments of every listed mail, read once each and handed out by mail id.
  std::map<std::string, json> recipients;
  // The joining date comes from the project membership and is null for a recipient who is not, or
  // no longer, a member of the project.
  auto recipient_rows = db.prepare(
      "SELECT r.mail_item_id, r.kind, r.email AS r_email, u.id AS user_id, u.first_name, u.last_name, "
      "u.avatar_key, o.name AS organisation_name, pm.created_at AS joined "
      "FROM mail_items m JOIN mail_recipients r ON r.mail_item_id = m.id "
      "LEFT JOIN users u ON u.id = r.user_id LEFT JOIN organisations o ON o.id = r.organisation_id "
      "LEFT JOIN project_members pm ON pm.project_id = m.project_id AND pm.user_id = r.user_id "
      "WHERE " + where + " ORDER BY r.mail_item_id, r.kind = 'cc', r.position");
  recipient_rows.bind_all(project.id, caller.user.id);
  while (recipient_rows.step()) {
    std::string name;
    if (const auto first = recipient_rows.optional_text("first_name")) name = *first;
    if (const auto last = recipient_rows.optional_text("last_name"); last && !last->empty())
      name += (name.empty() ? "" : " ") + *last;
    // With neither a first nor a last name, or with the user deleted, the address stored with the
    // recipient serves as the name.
    if (name.empty()) name = recipient_rows.text("r_email");
    // Looking up a mail id for the first time inserts a null value, which is made an array before
    // anything is added. Later rows of the same mail extend that array.
    auto& list = recipients[recipient_rows.text("mail_item_id")];
    if (list.is_null()) list = json::array();
    list.push_back({{"name", name},
                    {"email", recipient_rows.text("r_email")},
                    {"userId", optional_json(recipient_rows.optional_text("user_id"))},
                    {"organisation", optional_json(recipient_rows.optional_text("organisation_name"))},
                    {"type", recipient_rows.text("kind")},
                    {"dateJoined", optional_json(recipient_rows.optional_text("joined"))},
                    {"avatarUrl", storage_url(recipient_rows.optional_text("avatar_key"))}});
  }
  std::map<std::string, json> attachments;
  auto attachment_rows = db.prepare("SELECT a.mail_item_id, " + kAttachmentColumns +
                                    " FROM mail_items m JOIN mail_attachments a ON a.mail_item_id = m.id WHERE " +
                                    where + " ORDER BY a.mail_item_id, a.position");
  attachment_rows.bind_all(project.id, caller.user.id);
  while (attachment_rows.step()) {
    auto& list = attachments[attachment_rows.text("mail_item_id")];
    if (list.is_null()) list = json::array();
    list.push_back(attachment_json(attachment_rows));
  }

  const auto mine = member_organisations(caller);
  // Sender, organisation and the three entries are joined with outer joins, so a mail without a
  // status or with a deleted sender still appears. The newest comes first, by sending time or, for
  // a draft, by creation time.
  auto rows = db.prepare(
      "SELECT m.id, m.number, m.is_draft, m.subject, m.body, m.body_text, m.created_at, m.sent_at, m.parent_id, "
      "m.response_date, m.sender_id, m.sender_organisation_id, u.first_name, u.last_name, u.email, u.avatar_key, "
      "so.name AS sender_organisation, t.id AS type_id, t.name AS type_name, s.id AS status_id, s.name AS status_name, "
      "s.style AS status_style, r.id AS response_id, r.name AS response_name "
      "FROM mail_items m LEFT JOIN users u ON u.id = m.sender_id "
      "LEFT JOIN organisations so ON so.id = m.sender_organisation_id "
      "LEFT JOIN tool_template_entries t ON t.id = m.mail_type_id "
      "LEFT JOIN tool_template_entries s ON s.id = m.status_id "
      "LEFT JOIN tool_template_entries r ON r.id = m.response_id WHERE " + where +
      " ORDER BY COALESCE(m.sent_at, m.created_at) DESC, m.id");
  rows.bind_all(project.id, caller.user.id);
  json items = json::array();
  while (rows.step()) {
    const auto id = rows.text("id");
    std::string from_name;
    if (const auto first = rows.optional_text("first_name")) from_name = *first;
    if (const auto last = rows.optional_text("last_name"); last && !last->empty())
      from_name += (from_name.empty() ? "" : " ") + *last;
    const auto from_email = rows.optional_text("email").value_or("");
    // If the sender's account has been deleted, both the name and the email are empty strings
    // here.
    if (from_name.empty()) from_name = from_email;
    const auto sender = rows.optional_text("sender_id");
    const auto sender_organisation = rows.optional_text("sender_organisation_id");
    // Mail counts as outbound when the caller sent it or when it was sent under an organisation
    // the caller is a member of, so a colleague's mail is outbound too. The drafts list holds only
    // the caller's own mails, which makes each of them outbound.
    const bool outbound = sender == caller.user.id ||
                          (sender_organisation && std::find(mine.begin(), mine.end(), *sender_organisation) != mine.end());
    json status = nullptr;
    if (const auto status_id = rows.optional_text("status_id")) {
      status = {{"id", *status_id},
                {"name", rows.text("status_name")},
                {"mailStatusStyle", rows.optional_text("status_style").value_or("default")}};
    }
    json type = nullptr;
    if (const auto type_id = rows.optional_text("type_id")) type = {{"id", *type_id}, {"name", rows.text("type_name")}};
    json response = nullptr;
    if (const auto response_id = rows.optional_text("response_id"))
      response = {{"id", *response_id}, {"name", rows.text("response_name")}};
    // Using find avoids inserting empty entries, and a mail without recipients or attachments gets
    // an empty array below instead of null.
    auto found_recipients = recipients.find(id);
    auto found_attachments = attachments.find(id);
    items.push_back({{"id", id},
                     {"mailNumber", rows.optional_text("number").value_or("")},
                     {"isDraft", rows.flag("is_draft")},
                     {"subject", rows.text("subject")},
                     {"body", rows.text("body")},
                     {"bodyText", rows.text("body_text")},
                     {"dateCreated", rows.optional_text("sent_at").value_or(rows.text("created_at"))},
                     {"fromName", from_name},
                     {"fromEmail", from_email},
                     {"fromOrganisation", optional_json(rows.optional_text("sender_organisation"))},
                     {"fromUser",
                      {{"id", optional_json(sender)},
                       {"avatarStorageKey", optional_json(rows.optional_text("avatar_key"))},
                       {"avatarUrl", storage_url(rows.optional_text("avatar_key"))}}},
                     {"recipients", found_recipients == recipients.end() ? json::array() : found_recipients->second},
                     {"type", outbound ? "outbound" : "inbound"},
                     {"mailType", type},
                     {"status", status},
                     {"response", response},
                     {"responseDate", optional_json(rows.optional_text("response_date"))},
                     {"parentId", optional_json(rows.optional_text("parent_id"))},
                     {"attachments",
                      found_attachments == attachments.end() ? json::array() : found_attachments->second}});
  }
  return items;
}

json project_mail_entries(Connection& db, const ProjectAccess& project, std::string_view list) {
  return project_choice_entries(db, project.organisation_id, project.id, list);
}

bool is_project_mail_entry(Connection& db, const ProjectAccess& project, std::string_view list, std::string_view id) {
  // An entry counts if it belongs to this project, or if it is organisation-wide, with no project,
  // and activated for this project. Naming the list as well stops a status id from being accepted
  // as a response. The placeholders are numbered, so ?3 is the entry id and ?4 the list although
  // they come first in the text.
  return db.exists(
      "SELECT 1 FROM tool_template_entries e WHERE e.id = ?3 AND e.list = ?4 AND e.organisation_id = ?1 AND "
      "(e.project_id = ?2 OR (e.project_id IS NULL AND EXISTS (SELECT 1 FROM project_template_activations a "
      "WHERE a.entry_id = e.id AND a.project_id = ?2)))",
      project.organisation_id, project.id, id, list);
}

}  // namespace mavoli::service::tools::mail
