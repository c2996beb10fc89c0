// A person's own mail signatures (with the defaults for new mail, replies and forwards) and text templates.
// Each person sees and changes only their own.

#include "tools/mail/mail_personal.hpp"

#include <set>

#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/plain_text.hpp"
#include "core/random_values.hpp"
#include "tools/identity_json.hpp"
#include "tools/mail/mail_routes.hpp"

namespace mavoli::service::tools::mail {
namespace {

using nlohmann::json;

// Lengths are compared with std::string::size, so they count bytes and not characters. A name of
// 50 two-byte letters already fills the 100 allowed.
constexpr std::size_t kMaxNameLength = 100;
constexpr std::size_t kMaxDescriptionLength = 500;
constexpr std::size_t kMaxContentBytes = 200'000;
constexpr std::int64_t kMaxPerPerson = 200;
// The same three words stand in the CHECK of mail_signature_defaults and in clear_default, so a
// new kind has to be added in all three places.
const std::set<std::string> kKinds = {"new", "reply", "forward"};

// Reads a text that must not be blank. A missing field is treated as an empty one, and both give
// the caller's message.
std::string required_text(const JsonBody& body, std::string_view field, std::size_t max, const char* message) {
  // The raw text may be four times the limit, so surrounding blanks can be trimmed away before the
  // real limit applies. For a name that means up to 400 read and at most 100 kept.
  auto text = trimmed(body.optional_string(field, max * 4).value_or(""));
  if (text.empty()) throw HttpError(400, message, message);
  if (text.size() > max) throw HttpError(400, std::string(field) + " is too long");
  return text;
}

// The kinds a body names in `defaultFor`: one kind, or a list of them.
std::set<std::string> default_kinds(const JsonBody& body) {
  // Collecting into a set drops repeats, so ["new", "new"] yields one kind. An absent field or an
  // empty list yields none, which changes no default.
  std::set<std::string> kinds;
  if (!body.has("defaultFor")) return kinds;
  const auto& value = body.json()["defaultFor"];
  const auto add = [&kinds](const json& kind) {
    // The type test comes first because get would throw a JSON type error on a number or an
    // object, and the caller would not get the 400 given here.
    if (!kind.is_string() || !kKinds.contains(kind.get<std::string>()))
      throw HttpError(400, "defaultFor must be new, reply or forward");
    kinds.insert(kind.get<std::string>());
  };
  if (value.is_array()) {
    for (const auto& kind : value) add(kind);
  } else {
    add(value);
  }
  return kinds;
}

void set_defaults(Connection& db, const std::string& user_id, const std::string& signature_id,
                  const std::set<std::string>& kinds) {
  // A person has one default per kind, enforced by the primary key on user and kind, so the upsert
  // takes the kind over from whichever signature held it. Kinds not in the set stay as they are;
  // clearing one is left to clear_default.
  for (const auto& kind : kinds) {
    db.run(
        "INSERT INTO mail_signature_defaults (user_id, kind, signature_id) VALUES (?1, ?2, ?3) "
        "ON CONFLICT (user_id, kind) DO UPDATE SET signature_id = excluded.signature_id",
        user_id, kind, signature_id);
  }
}

// Returns the id from the path only if the signature belongs to the caller. The later UPDATE and
// DELETE statements filter on the id alone and depend on this having run first. Another person's
// signature gives the same 404 as one that does not exist.
std::string own_signature(Request& request) {
  const auto id = request.param("id");
  if (!request.db().exists("SELECT 1 FROM mail_signatures WHERE id = ?1 AND user_id = ?2", id,
                           request.user().user.id))
    throw HttpError(404, "Signature not found");
  return id;
}

// Does for text templates what own_signature does for signatures; update_template and
// delete_template rely on it in the same way.
std::string own_template(Request& request) {
  const auto id = request.param("id");
  if (!request.db().exists("SELECT 1 FROM mail_personal_text_templates WHERE id = ?1 AND user_id = ?2", id,
                           request.user().user.id))
    throw HttpError(404, "Text template not found");
  return id;
}

void require_room(Connection& db, const char* table, const std::string& user_id) {
  // A table name cannot be a bound parameter, so it is joined into the SQL text. Pass only
  // literals from this code, as both callers do, and never anything taken from a request.
  const auto count = db.single_integer(std::string("SELECT COUNT(*) FROM ") + table + " WHERE user_id = ?1", user_id);
  // With 199 entries the next one is still accepted and becomes the 200th; with 200 it is refused.
  if (count.value_or(0) >= kMaxPerPerson) throw HttpError(400, "Too many entries");
}

// Reads the signature back through the list query, so a single answer has the same shape as a list
// item and its default flags show what was just saved.
json signature_of(Connection& db, const std::string& user_id, const std::string& id) {
  for (const auto& signature : signatures_json(db, user_id))
    if (signature["id"] == id) return signature;
  return nullptr;
}

void settings_page(Request& request) {
  auto& db = request.db();
  const auto& me = request.user().user.id;
  reply_success(request.response(),
                {{"signatures", signatures_json(db, me)}, {"textTemplates", personal_templates_json(db, me)}});
}

void list_signatures(Request& request) {
  reply_success(request.response(), {{"signatures", signatures_json(request.db(), request.user().user.id)}});
}

void add_signature(Request& request) {
  const auto body = request.json();
  const auto name = required_text(body, "name", kMaxNameLength, "Name is required");
  const auto content = required_text(body, "content", kMaxContentBytes, "Content is required");
  const auto kinds = default_kinds(body);
  auto& db = request.db();
  const auto& me = request.user().user.id;
  Transaction transaction(db);
  // Counting inside the transaction that also inserts keeps the limit check and the new row
  // together.
  require_room(db, "mail_signatures", me);
  const auto id = random_uuid();
  db.run("INSERT INTO mail_signatures (id, user_id, name, content) VALUES (?1, ?2, ?3, ?4)", id, me, name, content);
  // The defaults refer to the signature by foreign key, so its row has to be inserted first.
  set_defaults(db, me, id, kinds);
  transaction.commit();
  reply_success(request.response(),
                {{"signature", signature_of(db, me, id)}, {"message", "Signature added successfully"}}, 201);
}

void update_signature(Request& request) {
  const auto id = own_signature(request);
  const auto body = request.json();
  auto& db = request.db();
  const auto& me = request.user().user.id;
  Transaction transaction(db);
  // Only the keys present in the body are changed, so a name can be sent without the content. A
  // key that is present but blank is an error, not a request to leave the text alone.
  if (body.json().contains("name"))
    db.run("UPDATE mail_signatures SET name = ?2 WHERE id = ?1", id,
           required_text(body, "name", kMaxNameLength, "Name is required"));
  if (body.json().contains("content"))
    db.run("UPDATE mail_signatures SET content = ?2 WHERE id = ?1", id,
           required_text(body, "content", kMaxContentBytes, "Content is required"));
  const auto kinds = default_kinds(body);
  set_defaults(db, me, id, kinds);
  transaction.commit();
  std::string message = "Signature updated successfully";
  // The special message is for a request that did nothing but set one default:
  // {"defaultFor":"reply"} answers "Default reply signature updated". With a text change or
  // several kinds the general message stays.
  if (!body.json().contains("name") && !body.json().contains("content") && kinds.size() == 1)
    message = "Default " + *kinds.begin() + " signature updated";
  reply_success(request.response(), {{"signature", signature_of(db, me, id)}, {"message", message}});
}

void delete_signature(Request& request) {
  const auto id = own_signature(request);
  // Defaults that pointed to this signature disappear with it through the cascade on signature_id,
  // so those kinds are left without a default.
  request.db().run("DELETE FROM mail_signatures WHERE id = ?1", id);
  reply_success(request.response(), {{"message", "Signature deleted successfully"}});
}

// POST /api/settings/tools/mail/signatures/clear-default `{kind}`
void clear_default(Request& request) {
  const auto body = request.json();
  const auto kind = body.require_enum("kind", {"new", "reply", "forward"});
  // The row is found by user and kind, so no signature id is needed. Clearing a kind that has no
  // default removes nothing and still succeeds.
  request.db().run("DELETE FROM mail_signature_defaults WHERE user_id = ?1 AND kind = ?2", request.user().user.id,
                   kind);
  reply_success(request.response(), {{"message", "Default " + kind + " signature cleared"}});
}

// The checked and trimmed texts of a template, shared by adding and updating. A description
// without a value is stored as NULL.
struct TemplateTexts {
  std::string name;
  std::optional<std::string> description;
  std::string content;
};

TemplateTexts template_texts(const JsonBody& body) {
  TemplateTexts texts;
  texts.name = required_text(body, "name", kMaxNameLength, "Name is required");
  texts.content = required_text(body, "content", kMaxContentBytes, "Content is required");
  if (auto description = body.optional_string("description", kMaxDescriptionLength * 4)) {
    *description = trimmed(*description);
    if (description->size() > kMaxDescriptionLength) throw HttpError(400, "Description is too long");
    if (!description->empty()) texts.description = *description;
  }
  return texts;
}

json template_of(Connection& db, const std::string& user_id, const std::string& id) {
  for (const auto& entry : personal_templates_json(db, user_id))
    if (entry["id"] == id) return entry;
  return nullptr;
}

void list_templates(Request& request) {
  reply_success(request.response(),
                {{"textTemplates", personal_templates_json(request.db(), request.user().user.id)}});
}

void add_template(Request& request) {
  const auto texts = template_texts(request.json());
  auto& db = request.db();
  const auto& me = request.user().user.id;
  Transaction transaction(db);
  require_room(db, "mail_personal_text_templates", me);
  const auto id = random_uuid();
  db.run(
      "INSERT INTO mail_personal_text_templates (id, user_id, name, description, content) VALUES (?1, ?2, ?3, ?4, ?5)",
      id, me, texts.name, texts.description, texts.content);
  transaction.commit();
  reply_success(request.response(),
                {{"textTemplate", template_of(db, me, id)}, {"message", "Text template added successfully"}}, 201);
}

void update_template(Request& request) {
  const auto id = own_template(request);
  const auto texts = template_texts(request.json());
  auto& db = request.db();
  // Unlike a signature, a template is replaced as a whole: name and content are required each
  // time, and leaving out the description erases the stored one.
  db.run("UPDATE mail_personal_text_templates SET name = ?2, description = ?3, content = ?4 WHERE id = ?1", id,
         texts.name, texts.description, texts.content);
  reply_success(request.response(), {{"textTemplate", template_of(db, request.user().user.id, id)},
                                     {"message", "Text template updated successfully"}});
}

void delete_template(Request& request) {
  const auto id = own_template(request);
  request.db().run("DELETE FROM mail_personal_text_templates WHERE id = ?1", id);
  reply_success(request.response(), {{"message", "Text template deleted successfully"}});
}

}  // namespace

json signatures_json(Connection& db, std::string_view user_id) {
  // Defaults live in their own table, one row per person and kind, so each flag is a separate
  // lookup. One signature can be the default for all three kinds at once. The numeric column
  // positions read below follow the order of this SELECT.
  auto rows = db.prepare(
      "SELECT s.id, s.name, s.content, "
      "EXISTS (SELECT 1 FROM mail_signature_defaults d WHERE d.signature_id = s.id AND d.kind = 'new'), "
      "EXISTS (SELECT 1 FROM mail_signature_defaults d WHERE d.signature_id = s.id AND d.kind = 'reply'), "
      "EXISTS (SELECT 1 FROM mail_signature_defaults d WHERE d.signature_id = s.id AND d.kind = 'forward') "
      "FROM mail_signatures s WHERE s.user_id = ?1 ORDER BY lower(s.name), s.id");
  rows.bind_all(user_id);
  json out = json::array();
  while (rows.step()) {
    out.push_back({{"id", rows.text(0)},
                   {"name", rows.text(1)},
                   {"content", rows.text(2)},
                   {"isDefaultNew", rows.integer(3) != 0},
                   {"isDefaultReply", rows.integer(4) != 0},
                   {"isDefaultForward", rows.integer(5) != 0}});
  }
  return out;
}

json personal_templates_json(Connection& db, std::string_view user_id) {
  // Sorting on the lowered name ignores the case of ASCII letters, and the id gives equal names a
  // fixed order.
  auto rows = db.prepare(
      "SELECT id, name, description, content FROM mail_personal_text_templates WHERE user_id = ?1 "
      "ORDER BY lower(name), id");
  rows.bind_all(user_id);
  json out = json::array();
  while (rows.step()) {
    out.push_back({{"id", rows.text(0)},
                   {"name", rows.text(1)},
                   {"description", optional_json(rows.optional_text(2))},
                   {"content", rows.text(3)}});
  }
  return out;
}

// These routes name no project scope and no permission. What a caller can reach is limited by the
// user id that the handlers put into their queries or into the ownership checks.
void declare_personal_routes(RouteTable& routes) {
  const std::string base = "/api/settings/tools/mail";
  routes.add({.method = "GET", .path = base, .handler = settings_page});
  routes.add({.method = "GET", .path = base + "/signatures", .handler = list_signatures});
  routes.add({.method = "POST", .path = base + "/signatures", .writes = true, .handler = add_signature});
  // This path also fits the {id} pattern, but that pattern is registered only for PUT and DELETE,
  // so a POST here is unambiguous.
  routes.add({.method = "POST", .path = base + "/signatures/clear-default", .writes = true, .handler = clear_default});
  routes.add({.method = "PUT", .path = base + "/signatures/{id}", .writes = true, .handler = update_signature});
  routes.add({.method = "DELETE", .path = base + "/signatures/{id}", .writes = true, .handler = delete_signature});
  routes.add({.method = "GET", .path = base + "/text-templates", .handler = list_templates});
  routes.add({.method = "POST", .path = base + "/text-templates", .writes = true, .handler = add_template});
  routes.add({.method = "PUT", .path = base + "/text-templates/{id}", .writes = true, .handler = update_template});
  routes.add({.method = "DELETE", .path = base + "/text-templates/{id}", .writes = true, .handler = delete_template});
}

}  // namespace mavoli::service::tools::mail
