// Markups on register documents and the comments on them, and the project-wide markup search.
//
// Anyone who may read a document's register (`can_view_documents` in its project) reads its markups and
// comments, draws markups, comments, and resolves or reopens markups; only a markup's or comment's author
// changes it; the author or a project administrator deletes it. Nothing changes on an archived project. A
// document, markup or comment outside the caller's reach is answered as not found, and so is a markup asked
// for under another document than its own.

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/module.hpp"
#include "tools/annotations/annotation_json.hpp"
#include "tools/annotations/annotation_records.hpp"
#include "tools/documents/document_records.hpp"

namespace mavoli::service::tools::annotations {
namespace {

using nlohmann::json;
using documents::reach_document;
using documents::ReachedDocument;

// 1 << 20 is 1,048,576 bytes, compared in read_data with the re-serialised text, so whitespace
// between tokens in the request does not count.
constexpr std::size_t kMaxDataBytes = 1 << 20;  // serialised annotationData: ink strokes can be long
constexpr std::size_t kMaxContent = 20'000;
constexpr std::size_t kMaxReply = 10'000;
constexpr std::int64_t kMaxPage = 100'000;

const Migration kMigrations[] = {{1, "document_annotations", create_annotation_tables}};

// Callers append their WHERE clause directly, so the trailing space must stay. The LEFT JOINs keep
// a comment whose author or organisation row is missing; an inner join would drop it from the
// list.
constexpr std::string_view kReplySelect =
    "SELECT r.id, r.annotation_id, r.content, r.created_at, r.modified_at, r.created_by, u.first_name, "
    "  u.last_name, u.email, u.avatar_key, r.creator_organisation_id AS organisation_id, "
    "  o.name AS organisation_name "
    "FROM document_annotation_replies r LEFT JOIN users u ON u.id = r.created_by "
    "LEFT JOIN organisations o ON o.id = r.creator_organisation_id ";

const std::string& caller_id(Request& request) { return request.user().user.id; }

// `change` is true in the handlers that write and false in the two that list. Handlers call this
// first, because the markup lookups need the document it returns.
ReachedDocument reach(Request& request, bool change) {
  return reach_document(request, request.param("id"), "can_view_documents", change);
}

// Searches by the reached document's id together with the markup id from the path. The writing
// handlers call it inside their transaction, so the row they check is the row they then change.
AnnotationRow require_annotation(Request& request, const ReachedDocument& document) {
  auto found = find_annotation(request.db(), document.record.id, request.param("annotationId"), caller_id(request));
  if (!found) throw HttpError(404, "Annotation not found");
  return std::move(*found);
}

void require_author(Request& request, const std::string& author, bool administrators_too,
                    const ReachedDocument& document) {
  // A missing author is passed in as an empty string, which must match nobody; such an entry can
  // then be deleted by a project administrator but edited by no one.
  if (!author.empty() && author == caller_id(request)) return;
  if (administrators_too && document.project->is_admin) return;
  throw HttpError(403, "Access denied", "Only the author can change this");
}

// --- reading fields -------------------------------------------------------------------------------------------

std::string read_type(const JsonBody& body) {
  return body.require_enum("annotationType", annotation_types());
}

std::int64_t read_page(const JsonBody& body) {
  const auto page = body.require_integer("pageNumber");
  // Both ends are allowed, 1 and 100,000. The upper bound also keeps the value within int, which
  // create_annotation relies on when it narrows it.
  if (page < 1 || page > kMaxPage) throw HttpError(400, "Invalid field: pageNumber");
  return page;
}

std::string read_data(const JsonBody& body) {
  const auto& data = body.require_object("annotationData");
  // The size is taken from the compact dump, the same text that update_annotation binds to its
  // statement, so the limit measures what is written there.
  auto text = data.dump();
  if (text.size() > kMaxDataBytes) throw HttpError(400, "Invalid field: annotationData", "Annotation data is too large");
  return text;
}

std::string read_color(const JsonBody& body) {
  // Seven characters are exactly '#' and six digits; is_hex_color then checks the form.
  auto color = body.require_string("color", 7);
  if (!is_hex_color(color)) throw HttpError(400, "Invalid field: color", "A colour is written #RRGGBB");
  return color;
}

double read_opacity(const JsonBody& body) {
  // at() throws when the key is absent, so callers test has("opacity") first.
  const auto& value = body.json().at("opacity");
  if (!value.is_number()) throw HttpError(400, "Invalid field: opacity");
  const auto opacity = value.get<double>();
  // Written as a negated range so that a NaN, for which both comparisons are false, would be
  // refused too. 0 and 100 pass, 100.5 does not.
  if (!(opacity >= 0 && opacity <= 100)) throw HttpError(400, "Invalid field: opacity", "Opacity runs from 0 to 100");
  return opacity;
}

// These are the stored values. The search calls the first of them "open" and translates it before
// querying.
std::string read_status(const JsonBody& body) { return body.require_enum("status", {"active", "resolved"}); }

// --- markups --------------------------------------------------------------------------------------------------

void list_annotations(Request& request) {
  const auto document = reach(request, false);
  json data = json::array();
  for (auto& row : document_annotations(request.db(), document.record.id, caller_id(request)))
    data.push_back(std::move(row.json));
  reply_data(request.response(), data);
}

void create_annotation(Request& request) {
  const auto document = reach(request, true);
  const auto body = request.json();
  // documentId may be left out of the body, but if it is sent it must agree with the path; the
  // path decides where the markup goes.
  if (const auto named = body.optional_string("documentId", 64); named && *named != document.record.id)
    throw HttpError(400, "Invalid field: documentId", "The markup names another document than its address");
  NewAnnotation annotation;
  annotation.document_id = document.record.id;
  annotation.project_id = document.record.project_id;
  annotation.type = read_type(body);
  annotation.page = static_cast<int>(read_page(body));
  // Goes through read_data and back to JSON so that a new markup meets the same size limit as an
  // edited one.
  annotation.data = json::parse(read_data(body));
  annotation.content = body.optional_string("content", kMaxContent).value_or("");
  // The default colour depends on the kind, so annotation.type must be set before this line.
  annotation.color = body.has("color") ? read_color(body) : default_color(annotation.type);
  annotation.opacity = body.has("opacity") ? read_opacity(body) : 100;
  annotation.created_by = caller_id(request);
  annotation.organisation_id = markup_organisation(request.user(), *document.project);
  auto& db = request.db();
  Transaction transaction(db);
  const auto id = insert_annotation(db, annotation);
  // The reply comes from the stored row, not from the request, so it includes whatever the insert
  // filled in. Reading before commit() keeps both steps in one transaction.
  auto created = find_annotation(db, document.record.id, id, caller_id(request));
  transaction.commit();
  reply_data(request.response(), created->json);
}

void update_annotation(Request& request) {
  const auto document = reach(request, true);
  const auto body = request.json();
  auto& db = request.db();
  Transaction transaction(db);
  const auto existing = require_annotation(request, document);
  // Administrators are not let through here: they may delete another person's markup but not
  // reword or redraw it.
  require_author(request, existing.created_by, false, document);
  const auto& id = existing.id;
  // Every field is checked before any is written.
  std::optional<std::int64_t> page;
  // An empty optional means "leave as it is". It is bound as NULL below, where COALESCE falls back
  // to the current column value.
  std::optional<std::string> data, content, color, status;
  std::optional<double> opacity;
  if (body.has("pageNumber")) page = read_page(body);
  if (body.has("annotationData")) data = read_data(body);
  if (body.has("content")) content = body.optional_string("content", kMaxContent);
  if (body.has("color")) color = read_color(body);
  if (body.has("opacity")) opacity = read_opacity(body);
  if (body.has("status")) status = read_status(body);
  // Sending the kind back unchanged is accepted, so a client may return a whole markup it has
  // read; only a different kind is refused.
  if (body.has("annotationType") && body.require_string("annotationType", 32) !=
                                         existing.json["annotationType"].get<std::string>())
    throw HttpError(400, "Invalid field: annotationType", "A markup keeps its kind");
  // With a body of {"pageNumber": 3}, ?2 is 3 and ?3 to ?7 are NULL, so only page_number and
  // modified_at change. COALESCE skips NULL alone: an empty string bound for content would replace
  // the old text. The order of the arguments must follow the parameter numbers.
  db.run(
      "UPDATE document_annotations SET page_number = COALESCE(?2, page_number), "
      "  annotation_data = COALESCE(?3, annotation_data), content = COALESCE(?4, content), "
      "  color = COALESCE(?5, color), opacity = COALESCE(?6, opacity), status = COALESCE(?7, status), "
      "  modified_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?1",
      id, page, data, content, color,
      opacity ? std::optional<std::string>(opacity_text(*opacity)) : std::nullopt, status);
  auto updated = find_annotation(db, document.record.id, id, caller_id(request));
  transaction.commit();
  reply_data(request.response(), updated->json);
}

void set_status(Request& request) {
  const auto document = reach(request, true);
  // Read before the transaction opens, so a bad status is refused without touching the markup.
  const auto status = read_status(request.json());
  auto& db = request.db();
  Transaction transaction(db);
  // No require_author follows, since resolving and reopening are open to everyone who can reach
  // the markup. Setting the status it already has still moves modified_at.
  const auto existing = require_annotation(request, document);
  db.run(
      "UPDATE document_annotations SET status = ?2, modified_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') "
      "WHERE id = ?1",
      existing.id, status);
  auto updated = find_annotation(db, document.record.id, existing.id, caller_id(request));
  transaction.commit();
  reply_data(request.response(), updated->json);
}

void delete_annotation(Request& request) {
  const auto document = reach(request, true);
  auto& db = request.db();
  Transaction transaction(db);
  const auto existing = require_annotation(request, document);
  // Passing true lets a project administrator delete markups drawn by others, unlike the same
  // check in update_annotation.
  require_author(request, existing.created_by, true, document);
  db.run("DELETE FROM document_annotations WHERE id = ?1", existing.id);
  transaction.commit();
  reply_success(request.response(), {{"message", "Annotation deleted"}});
}

// --- comments -------------------------------------------------------------------------------------------------

struct ReplyRow {
  // Kept beside the JSON for require_author; empty when the row has no author.
  std::string created_by;
  json body;
};

// Matches on both ids, so a comment asked for under another markup than its own comes back as
// nullopt, which require_reply turns into a 404.
std::optional<ReplyRow> find_reply(Connection& db, std::string_view annotation_id, std::string_view id,
                                   std::string_view caller) {
  return db.row(std::string(kReplySelect) + "WHERE r.id = ?1 AND r.annotation_id = ?2",
                [&](Statement& row) {
                  ReplyRow reply{row.optional_text("created_by").value_or(""), reply_json(row)};
                  // Tells whether the caller may edit, not delete: an administrator who is not the
                  // author gets false here although delete_reply would accept them. list_replies
                  // computes the flag by the same rule, so change both together.
                  reply.body["canEdit"] = !reply.created_by.empty() && reply.created_by == caller;
                  return reply;
                },
                id, annotation_id);
}

std::string read_reply_content(const JsonBody& body) {
  auto content = body.require_string("content", kMaxReply);
  // Text made only of spaces, tabs and line breaks is refused. Anything else is returned
  // untrimmed, so " ok " keeps its blanks.
  if (content.find_first_not_of(" \t\r\n") == std::string::npos)
    throw HttpError(400, "Invalid field: content", "A comment needs some text");
  return content;
}

void list_replies(Request& request) {
  const auto document = reach(request, false);
  const auto annotation = require_annotation(request, document);
  const auto& caller = caller_id(request);
  // Comments run from oldest to newest; rowid settles the order of those with the same timestamp,
  // which would otherwise be undefined.
  const auto replies = request.db().rows(
      std::string(kReplySelect) + "WHERE r.annotation_id = ?1 ORDER BY r.created_at, r.rowid",
      [&](Statement& row) {
        auto reply = reply_json(row);
        const auto author = row.optional_text("created_by");
        reply["canEdit"] = author && *author == caller;
        return reply;
      },
      annotation.id);
  reply_data(request.response(), replies);
}

void create_reply(Request& request) {
  const auto document = reach(request, true);
  const auto body = request.json();
  auto& db = request.db();
  Transaction transaction(db);
  const auto annotation = require_annotation(request, document);
  // Needs the loaded markup to compare with, so it comes after require_annotation, yet before the
  // insert.
  if (const auto named = body.optional_string("annotationId", 64); named && *named != annotation.id)
    throw HttpError(400, "Invalid field: annotationId", "The comment names another markup than its address");
  // The arguments are evaluated before the call, so a blank comment throws here before anything is
  // inserted.
  const auto id = insert_reply(db, annotation.id, read_reply_content(body), caller_id(request),
                               markup_organisation(request.user(), *document.project));
  auto created = find_reply(db, annotation.id, id, caller_id(request));
  transaction.commit();
  reply_data(request.response(), created->body);
}

// Last link of the chain from document to markup to comment: the annotation must come from
// require_annotation, otherwise the comment's place under the document has not been checked.
ReplyRow require_reply(Request& request, const AnnotationRow& annotation) {
  auto reply = find_reply(request.db(), annotation.id, request.param("replyId"), caller_id(request));
  if (!reply) throw HttpError(404, "Comment not found");
  return std::move(*reply);
}

void update_reply(Request& request) {
  const auto document = reach(request, true);
  const auto content = read_reply_content(request.json());
  auto& db = request.db();
  Transaction transaction(db);
  const auto annotation = require_annotation(request, document);
  const auto reply = require_reply(request, annotation);
  // Author only, as for markups; delete_reply passes true to admit administrators as well.
  require_author(request, reply.created_by, false, document);
  const auto id = reply.body["id"].get<std::string>();
  db.run(
      "UPDATE document_annotation_replies SET content = ?2, modified_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') "
      "WHERE id = ?1",
      id, content);
  // Read again after the update so that the reply carries the new content and modified_at.
  auto updated = find_reply(db, annotation.id, id, caller_id(request));
  transaction.commit();
  reply_data(request.response(), updated->body);
}

void delete_reply(Request& request) {
  const auto document = reach(request, true);
  auto& db = request.db();
  Transaction transaction(db);
  const auto annotation = require_annotation(request, document);
  const auto reply = require_reply(request, annotation);
  require_author(request, reply.created_by, true, document);
  db.run("DELETE FROM document_annotation_replies WHERE id = ?1", reply.body["id"].get<std::string>());
  transaction.commit();
  reply_success(request.response(), {{"message", "Comment deleted"}});
}

// --- the project's markups --------------------------------------------------------------------------------------

std::string query_choice(Request& request, const std::string& key, const std::vector<std::string_view>& allowed,
                         std::string_view fallback) {
  const auto value = request.query(key);
  // A missing parameter and an empty one both mean the fallback: "status=" acts as "all", while
  // "status=closed" is answered with 400.
  if (!value || value->empty()) return std::string(fallback);
  if (std::find(allowed.begin(), allowed.end(), *value) == allowed.end())
    throw HttpError(400, "Invalid field: " + key);
  return *value;
}

// Query scope ("mine" or "all"), status ("all", "open", "resolved"), type (one kind) and q (words in the
// content). The kinds offered for filtering are those present under the scope and status.
void search(Request& request) {
  const auto& project = request.project();
  const auto scope = query_choice(request, "scope", {"mine", "all"}, "all");
  const auto status = query_choice(request, "status", {"all", "open", "resolved"}, "all");
  std::optional<std::string> type;
  if (const auto asked = request.query("type"); asked && !asked->empty() && *asked != "all") {
    // begin() and end() come from separate calls, so annotation_types() must return a reference to
    // one container, not a fresh copy each time.
    if (std::find(annotation_types().begin(), annotation_types().end(), *asked) == annotation_types().end())
      throw HttpError(400, "Invalid field: type");
    type = *asked;
  }
  // Matched as one unbroken piece of text, not word by word: "red pipe" finds "Red pipes" but not
  // "pipe, red". The limit of 200 counts bytes.
  const auto q = request.query("q").value_or("");
  if (q.size() > 200) throw HttpError(400, "Invalid field: q");
  // An empty optional is bound as NULL, and "?n IS NULL OR ..." in the SQL then switches that
  // condition off. The status and type filters work the same way.
  const std::optional<std::string> mine =
      scope == "mine" ? std::optional<std::string>(caller_id(request)) : std::nullopt;
  const std::optional<std::string> wanted_status =
      status == "open" ? std::optional<std::string>("active")
                       : status == "resolved" ? std::optional<std::string>("resolved") : std::nullopt;

  auto& db = request.db();
  // Holds both queries to one state of the database, so the offered kinds and the listed markups
  // agree even if another connection writes in between.
  Transaction snapshot(db, Transaction::Kind::Deferred);
  // Used for the list of kinds only. The main query below repeats these conditions with the same
  // ?1 to ?3, so an edit to one must be made in the other.
  const std::string filter =
      "FROM document_annotations a JOIN document_register d ON d.document_id = a.document_id "
      "WHERE a.project_id = ?1 AND d.project_id = ?1 AND (?2 IS NULL OR a.created_by = ?2) "
      "AND (?3 IS NULL OR a.status = ?3) ";
  // The type and q filters are left out on purpose of the query: with them, choosing one kind
  // would remove the others from the choices.
  json available = json::array();
  for (auto& kind : db.rows("SELECT DISTINCT a.annotation_type " + filter + "ORDER BY a.annotation_type",
                            [](Statement& row) { return row.text(0); }, project.id, mine, wanted_status))
    available.push_back(std::move(kind));

  struct Group {
    json document;
    json annotations = json::array();
    std::int64_t open = 0;
  };
  // The map sorts by document id, so this vector remembers the order of first appearance. Rows
  // arrive newest first, so documents are ordered by their newest matching markup: rows for A, B,
  // A give A with two markups, then B with one.
  std::vector<std::string> order;
  std::map<std::string, Group> groups;
  std::int64_t total = 0;
  db.rows(
      "SELECT a.id, a.document_id, a.annotation_type, a.page_number, a.content, a.color, a.status, a.created_at, "
      "  a.created_by, u.first_name, u.last_name, u.email, u.avatar_key, "
      "  a.creator_organisation_id AS organisation_id, o.name AS organisation_name, "
      "  d.document_number, d.title, d.revision, s.file_name "
      "FROM document_annotations a JOIN document_register d ON d.document_id = a.document_id "
      "JOIN stored_documents s ON s.id = a.document_id "
      "LEFT JOIN users u ON u.id = a.created_by LEFT JOIN organisations o ON o.id = a.creator_organisation_id "
      "WHERE a.project_id = ?1 AND d.project_id = ?1 AND (?2 IS NULL OR a.created_by = ?2) "
      "AND (?3 IS NULL OR a.status = ?3) AND (?4 IS NULL OR a.annotation_type = ?4) "
      "AND (?5 = '' OR instr(lower(a.content), lower(?5)) > 0) "
      "ORDER BY a.created_at DESC, a.rowid DESC",
      [&](Statement& row) {
        const auto document_id = row.text("document_id");
        // try_emplace leaves an existing group alone, so the document's details are filled in only
        // on its first row.
        auto [it, fresh] = groups.try_emplace(document_id);
        if (fresh) {
          order.push_back(document_id);
          it->second.document = {{"documentId", document_id},
                                 {"documentNumber", row.text("document_number")},
                                 {"title", row.text("title")},
                                 {"fileName", row.text("file_name")},
                                 {"revision", row.text("revision")}};
        }
        const auto state = row.text("status");
        it->second.open += state == "active" ? 1 : 0;
        // A markup without an author gets a null createdByUser; person_json is called only when
        // created_by is set.
        it->second.annotations.push_back({{"id", row.text("id")},
                                          {"documentId", document_id},
                                          {"annotationType", row.text("annotation_type")},
                                          {"pageNumber", row.integer("page_number")},
                                          {"content", row.text("content")},
                                          {"color", row.text("color")},
                                          {"status", state},
                                          {"dateCreated", row.text("created_at")},
                                          {"createdByUser", row.is_null("created_by") ? json(nullptr) : person_json(row)}});
        // Counts markups after all filters and across documents, so it equals the sum of the
        // annotationCount values.
        ++total;
        // The groups are filled by side effect; the returned value is a placeholder and the result
        // of rows() is dropped.
        return 0;
      },
      project.id, mine, wanted_status, type, q);
  // Everything needed has been copied into memory, so the transaction can end before the reply is
  // built.
  snapshot.commit();
  json documents = json::array();
  for (const auto& id : order) {
    auto& group = groups.at(id);
    auto entry = std::move(group.document);
    // The count must be taken before the annotations are moved out below; afterwards the array's
    // size could no longer be relied on.
    entry["annotationCount"] = group.annotations.size();
    entry["openCount"] = group.open;
    entry["annotations"] = std::move(group.annotations);
    documents.push_back(std::move(entry));
  }
  reply_success(request.response(),
                {{"documents", std::move(documents)}, {"totalAnnotations", total}, {"availableTypes", available}});
}

// The document routes carry no permission here because reach() checks it in each handler. The
// search has no document to reach, so its route declares the project scope and permission itself.
// PUT and PATCH share a path: PUT edits the fields for the author, PATCH sets only the status.
void declare_routes(RouteTable& routes) {
  const std::string base = "/api/documents/{id}/annotations";
  const std::string one = base + "/{annotationId}";
  const std::string replies = one + "/replies";
  routes.add({.method = "GET", .path = base, .handler = list_annotations});
  routes.add({.method = "POST", .path = base, .writes = true, .handler = create_annotation});
  routes.add({.method = "PUT", .path = one, .writes = true, .handler = update_annotation});
  routes.add({.method = "PATCH", .path = one, .writes = true, .handler = set_status});
  routes.add({.method = "DELETE", .path = one, .writes = true, .handler = delete_annotation});
  routes.add({.method = "GET", .path = replies, .handler = list_replies});
  routes.add({.method = "POST", .path = replies, .writes = true, .handler = create_reply});
  routes.add({.method = "PUT", .path = replies + "/{replyId}", .writes = true, .handler = update_reply});
  routes.add({.method = "DELETE", .path = replies + "/{replyId}", .writes = true, .handler = delete_reply});
  routes.add({.method = "GET", .path = "/api/project/{organisationId}/{projectId}/annotations/search",
              .scope = Scope::Project, .permission = "can_view_documents", .handler = search});
}

// Constructed during static initialisation, so the module is registered without a call from
// elsewhere. It reads kMigrations, which must stay defined above it in this file to be initialised
// first.
const ModuleRegistration registered{{.name = "annotations",
                                     .migrations = {std::begin(kMigrations), std::end(kMigrations)},
                                     .routes = declare_routes}};

}  // namespace
}  // namespace mavoli::service::tools::annotations
