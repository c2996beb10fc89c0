// Organisations: the user's memberships and active organisation, search, creation and details, the
// organisation layout, joining and reviewing join requests, administrators, deletion, and
// favourites.

#include <algorithm>
#include <cctype>

#include "core/administrator_checks.hpp"
#include "core/business_number.hpp"
#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/plain_text.hpp"
#include "core/random_values.hpp"
#include "core/request_context.hpp"
#include "core/module.hpp"
#include "tools/billing_test_mode.hpp"
#include "tools/identity_json.hpp"
#include "tools/images.hpp"

namespace mavoli::service::tools::organisations {
namespace {

using nlohmann::json;

// The longest name create_organisation accepts, compared after trimming: 49 passes, 50 is refused.
// The settings page holds a constant of the same value, and the two have to change together.
constexpr std::size_t kMaxOrganisationNameLength = 49;
// Applied to the prefix as sent, in both create_organisation and update_organisation, without
// trimming.
constexpr std::size_t kMaxMailPrefixLength = 8;

// The context also holds organisations the user reaches without being a member, for example
// through a project, so those are skipped. One stored logo fills both `logoUrl` and `avatarUrl`.
void user_memberships(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  json memberships = json::array();
  for (const auto& organisation : context.organisations) {
    if (!organisation.is_member) continue;
    memberships.push_back({{"organisationId", organisation.id},
                           {"isAdmin", organisation.is_admin},
                           {"organisation",
                            {{"id", organisation.id},
                             {"name", organisation.name},
                             {"logoUrl", storage_url(organisation.logo_key)},
                             {"avatarUrl", storage_url(organisation.logo_key)}}}});
  }
  reply_success(exchange.response, {{"organisations", memberships}});
}

// The organisation comes from `organisationId` in the body, resolved through the route's
// declaration, so the handler only writes the choice to the user's row and has no lookup or check
// of its own.
void set_active_organisation(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  const auto& organisation = request.organisation();
  exchange.db()
      .prepare("UPDATE users SET active_organisation_id = ?1 WHERE id = ?2")
      .bind_all(organisation.id, context.user.id)
      .run();
  reply_success(exchange.response, {{"message", "Active organisation set to " + organisation.name},
                                    {"organisationId", organisation.id},
                                    {"organisationName", organisation.name}});
}

// Lists every organisation in the context, without the membership filter of user_memberships, so
// that a project's organisation is there even for someone who only takes part in the project.
void header_data(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  json organisations = json::array();
  for (const auto& organisation : context.organisations) {
    organisations.push_back({{"id", organisation.id},
                             {"name", organisation.name},
                             {"logo", optional_json(organisation.logo_key)}});
  }
  json projects = json::array();
  for (const auto& project : context.projects) projects.push_back(project_item_json(project));
  reply_success(exchange.response, {{"organisations", organisations}, {"projects", projects}});
}

// Anyone signed in may look organisations up to ask to join one, so the answer carries only what identifies
// an organisation: never its members, contacts or settings.
void search_organisations(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  const auto name = trimmed(exchange.query("name").value_or(""));
  // Cleaned in the same way as when a number is stored, since the query compares it for equality.
  const auto business_number = cleaned_business_number(exchange.query("businessNumber").value_or(""));
  const bool include_own = exchange.query("includeUserOrgs").value_or("") == "true";
  // Without a search term both conditions of the query would be switched off and it would list
  // organisations at large, so the answer is an empty list.
  if (name.empty() && business_number.empty()) {
    reply_success(exchange.response, {{"organisations", json::array()}});
    return;
  }
  // An empty term switches its own condition off; with both given, both must hold. The name
  // matches anywhere and in either case, so "acm" finds "Acme". instr takes % and _ as ordinary
  // characters, which LIKE would not. The limit of 50 counts rows before the caller's own
  // organisations are dropped below.
  auto rows = exchange.db().prepare(
      "SELECT id, name, business_number FROM organisations "
      "WHERE (?1 = '' OR instr(lower(name), lower(?1)) > 0) AND (?2 = '' OR business_number = ?2) "
      "ORDER BY name, id LIMIT 50");
  rows.bind_all(name, business_number);
  json found = json::array();
  while (rows.step()) {
    const auto id = rows.text(0);
    // Null when the user has no access at all. Someone who reaches the organisation only through a
    // project is not a member, so it still appears for them and they can ask to join.
    const auto* own = context.organisation(id);
    const bool member = own != nullptr && own->is_member;
    if (member && !include_own) continue;
    json entry = {
        {"id", id}, {"name", rows.text(1)}, {"businessNumber", optional_json(rows.optional_text(2))}};
    // Sent only when true, which can happen only with `includeUserOrgs=true`; a missing `isMember`
    // means the user is not a member.
    if (member) entry["isMember"] = true;
    found.push_back(std::move(entry));
  }
  reply_success(exchange.response, {{"organisations", found}});
}

// Checks all fields first, then writes the organisation, its first administrator, the user's
// active organisation and, for a host, the billing in a single transaction. A failure in one of
// these steps leaves before the commit, so no organisation is left without an administrator.
void create_organisation(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  const auto body = exchange.json();
  const auto name = trimmed(body.require_string("name", 200));
  if (name.size() < 2) throw HttpError(400, "Organisation name must be at least 2 characters.");
  if (name.size() > kMaxOrganisationNameLength)
    throw HttpError(400, "Organisation name must be less than 50 characters.");
  // A missing number is handled as empty text from here to the insert, so the length check and the
  // duplicate search need no case for null.
  const auto business_number =
      cleaned_business_number(body.optional_string("businessNumber", 200).value_or(""));
  if (business_number.size() > kMaxBusinessNumberLength) throw HttpError(400, "Business number is too long");
  // An organisation is a guest unless the body says "host"; any other value is refused, not turned
  // into the default.
  const auto account_type = body.optional_string("accountType", 16).value_or("guest");
  if (account_type != "host" && account_type != "guest") throw HttpError(400, "Invalid account type");
  const auto description = body.optional_string("description", 2000);
  const auto discipline = body.optional_string("discipline", 100);
  const auto mail_prefix = body.optional_string("mailPrefix", 64);
  if (mail_prefix && mail_prefix->size() > kMaxMailPrefixLength)
    throw HttpError(400, "Mail prefix must be at most 8 characters");

  auto& db = exchange.db();
  Transaction transaction(db);
  // A stored null is read as empty text and so equals a missing number here: a second "acme"
  // without a number is refused, while "acme" with a number of its own is accepted.
  auto duplicate = db.prepare(
      "SELECT 1 FROM organisations WHERE lower(name) = lower(?1) AND COALESCE(business_number, '') = ?2");
  duplicate.bind_all(name, business_number);
  if (duplicate.step()) throw HttpError(409, "An organisation with identical details already exists");

  const auto organisation_id = random_uuid();
  // Back to null for storing, so that "no number" has one form in the table. An empty mail prefix
  // is turned into null in the insert below for the same reason.
  const std::optional<std::string> stored_number =
      business_number.empty() ? std::nullopt : std::optional<std::string>(business_number);
  db.prepare(
        "INSERT INTO organisations (id, name, business_number, account_type, discipline, mail_prefix, "
        "description) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
      .bind_all(organisation_id, name, stored_number, account_type, discipline,
                mail_prefix && !mail_prefix->empty() ? mail_prefix : std::nullopt, description)
      .run();
  // The creator joins as administrator. This gives the organisation the one administrator that
  // remove_admin later refuses to take away.
  db.prepare(
        "INSERT INTO organisation_members (id, organisation_id, user_id, is_admin) VALUES (?1, ?2, ?3, 1)")
      .bind_all(random_uuid(), organisation_id, context.user.id)
      .run();
  // A first organisation becomes the active one.
  db.prepare("UPDATE users SET active_organisation_id = COALESCE(active_organisation_id, ?1) WHERE id = ?2")
      .bind_all(organisation_id, context.user.id)
      .run();
  // Only host organisations get billing. It is recorded before the commit, so an error thrown
  // there also prevents the organisation from being created. The whole body is passed on because
  // the billing details are read from it.
  if (account_type == "host") {
    billing_test_mode::record_new_organisation_billing(db, context.user.id, organisation_id, body);
  }
  transaction.commit();
  reply_success(exchange.response, {{"data", {{"id", organisation_id}, {"name", name}}}}, 201);
}

// Changes only the discipline and the mail prefix; the name and business number, which need the
// duplicate check, are changed through the settings page.
void update_organisation(Request& request) {
  auto& exchange = request.exchange;
  const auto& organisation_id = request.organisation().id;
  const auto body = exchange.json();
  const auto discipline = body.optional_string("discipline", 100);
  const auto mail_prefix = body.optional_string("mailPrefix", 64);
  if (mail_prefix && mail_prefix->size() > kMaxMailPrefixLength)
    throw HttpError(400, "Mail prefix must be at most 8 characters");
  auto& db = exchange.db();
  // A field that is not in the body keeps its stored value, so a body with neither field changes
  // nothing and simply gets the current record back.
  if (body.has("discipline")) {
    db.prepare("UPDATE organisations SET discipline = ?1 WHERE id = ?2")
        .bind_all(discipline, organisation_id)
        .run();
  }
  if (body.has("mailPrefix")) {
    db.prepare("UPDATE organisations SET mail_prefix = ?1 WHERE id = ?2")
        .bind_all(mail_prefix->empty() ? std::nullopt : mail_prefix, organisation_id)
        .run();
  }
  reply_success(exchange.response, {{"data", *organisation_record(db, organisation_id)}});
}

// count(*) yields exactly one row even when nothing matches, so the result of step() needs no test
// and an organisation without requests gives 0.
std::int64_t pending_application_count(Connection& db, const std::string& organisation_id) {
  auto count = db.prepare(
      "SELECT count(*) FROM organisation_applications WHERE organisation_id = ?1 AND status = 'pending'");
  count.bind_all(organisation_id);
  count.step();
  return count.integer(0);
}

// The organisation's own templates only: those tied to a project have a `project_id` and are left
// out. The list covers every scope, but decide_application accepts only those with the scope
// 'organisation', so a caller offering a choice has to look at `scope`.
json permission_templates_of(Connection& db, const std::string& organisation_id) {
  json templates = json::array();
  auto rows = db.prepare(
      "SELECT id, name, description, icon, scope FROM permission_templates WHERE organisation_id = ?1 "
      "AND project_id IS NULL ORDER BY scope, name");
  rows.bind_all(organisation_id);
  while (rows.step()) {
    templates.push_back({{"id", rows.text(0)},
                         {"name", rows.text(1)},
                         {"description", optional_json(rows.optional_text(2))},
                         {"icon", rows.text(3)},
                         {"scope", rows.text(4)}});
  }
  return templates;
}

// Open to whoever can see the organisation, not only to members, so the parts that depend on
// rights are filled in from the caller's own access instead of the request being refused.
void organisation_layout(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  const auto& access = request.organisation();
  const auto& organisation_id = access.id;
  auto& db = exchange.db();
  const auto record = organisation_record(db, organisation_id);
  if (!record) throw HttpError(404, "Organisation not found");
  const bool host = access.account_type == "host";
  // `organisationAccess` tests administrator before member, so the stronger role is the one named,
  // and "project" is what remains. The request count and the templates hang on two different
  // permissions: without them the caller gets 0 and an empty list, the same as when there are
  // none. Both host flags carry the same value.
  reply_success(
      exchange.response,
      {{"user", user_json(context)},
       {"organisation", *record},
       {"projects", organisation_projects_json(context, organisation_id)},
       {"organisationAccess", access.is_admin    ? "admin"
                              : access.is_member ? "member"
                                                 : "project"},
       {"isUsersPrimaryOrganisation", context.user.active_organisation_id == organisation_id},
       {"isHostAccountType", host},
       {"isHostOrganisation", host},
       {"orgPermissions", access.permissions.to_json()},
       {"pendingApplicationsCount", access.permissions.has("can_view_user_applications")
                                        ? pending_application_count(db, organisation_id)
                                        : 0},
       {"organisationPermissionTemplates", access.permissions.has("can_manage_user_applications")
                                               ? permission_templates_of(db, organisation_id)
                                               : json::array()}});
}

// The person usually has no access to the organisation yet, so the route is open to any signed-in
// user and the checks are made here: the organisation exists, the person is not a member, and no
// request of theirs is waiting.
void request_to_join(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  const auto body = exchange.json();
  const auto organisation_id = body.require_string("organisationId", 64);
  const auto message = body.optional_string("message", 2000);
  auto& db = exchange.db();
  Transaction transaction(db);
  if (!organisation_record(db, organisation_id)) throw HttpError(404, "Organisation not found");
  // Only membership stands in the way. Someone who reaches the organisation through a project may
  // still ask to become a member.
  if (const auto* own = context.organisation(organisation_id); own != nullptr && own->is_member)
    throw HttpError(409, "You already belong to this organisation");
  // Only a pending request blocks a new one. After a rejection or a withdrawal the person may ask
  // again, which adds a new row and leaves the old one as history.
  auto pending = db.prepare(
      "SELECT 1 FROM organisation_applications WHERE organisation_id = ?1 AND user_id = ?2 AND status = "
      "'pending'");
  pending.bind_all(organisation_id, context.user.id);
  if (pending.step()) throw HttpError(409, "You already asked to join this organisation");
  const auto application_id = random_uuid();
  db.prepare(
        "INSERT INTO organisation_applications (id, organisation_id, user_id, status, message) "
        "VALUES (?1, ?2, ?3, 'pending', ?4)")
      .bind_all(application_id, organisation_id, context.user.id, message)
      .run();
  transaction.commit();
  reply_success(exchange.response, {{"data", {{"id", application_id}, {"status", "pending"}}}});
}

// Withdrawing marks the request as revoked and keeps the row. The update itself demands that the
// request is the caller's and still pending, so there is no gap between a check and the write.
void revoke_application(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  const auto application_id = exchange.json().require_string("applicationId", 64);
  auto& db = exchange.db();
  db.prepare(
        "UPDATE organisation_applications SET status = 'revoked', decided_at = "
        "strftime('%Y-%m-%dT%H:%M:%fZ', 'now') "
        "WHERE id = ?1 AND user_id = ?2 AND status = 'pending'")
      .bind_all(application_id, context.user.id)
      .run();
  // changes() reports on the latest write of this connection, so it has to be read before another
  // statement runs. Zero covers an unknown id, another person's request and one already decided,
  // and the answer does not tell them apart.
  if (db.changes() == 0) throw HttpError(404, "No pending application to revoke");
  reply_success(exchange.response, {{"message", "Application revoked successfully"}});
}

// Oldest first, with decided requests included and revoked ones left out; the person who withdrew
// still sees theirs through /api/user/applications.
void organisation_applications(Request& request) {
  auto& exchange = request.exchange;
  const auto organisation_id = request.organisation().id;
  json applications = json::array();
  // The joins to the origin and its project are left joins, because a request made by the person
  // has no origin row and would otherwise vanish from the list. Such a request gets "user_request"
  // and a null project name. The columns are read by position below, so a change to the select
  // list has to be carried over there.
  auto rows = exchange.db().prepare(
      "SELECT a.id, a.user_id, u.first_name, u.last_name, u.email, a.status, a.message, a.created_at, "
      "a.decided_at, origin.application_id IS NOT NULL AS added, p.name AS project_name "
      "FROM organisation_applications a JOIN users u ON u.id = a.user_id "
      "LEFT JOIN organisation_application_origins origin ON origin.application_id = a.id "
      "LEFT JOIN projects p ON p.id = origin.project_id "
      "WHERE a.organisation_id = ?1 AND a.status <> 'revoked' ORDER BY a.created_at");
  rows.bind_all(organisation_id);
  while (rows.step()) {
    applications.push_back({{"id", rows.text(0)},
                            {"userId", rows.text(1)},
                            {"firstName", optional_json(rows.optional_text(2))},
                            {"lastName", optional_json(rows.optional_text(3))},
                            {"email", rows.text(4)},
                            {"status", rows.text(5)},
                            {"message", optional_json(rows.optional_text(6))},
                            // Requests filed when a project administrator added the person to a project.
                            {"source", rows.integer(9) != 0 ? "project_admin" : "user_request"},
                            {"projectName", optional_json(rows.optional_text(10))},
                            {"createdAt", rows.text(7)},
                            {"reviewedAt", optional_json(rows.optional_text(8))}});
  }
  reply_success(exchange.response, {{"applications", applications}});
}

// The application must belong to the organisation in the path, and the reviewer must hold
// can_manage_user_applications in that organisation: rights in some other organisation give no say here.
void decide_application(Request& request, bool approve) {
  auto& exchange = request.exchange;
  const auto organisation_id = request.organisation().id;
  const auto body = exchange.json();
  const auto application_id = body.require_string("applicationId", 64);
  // A rejection ignores a template that was sent along, so only an approval can fail because of an
  // unknown one.
  const auto template_id = approve ? body.optional_string("permissionTemplateId", 64) : std::nullopt;
  auto& db = exchange.db();
  Transaction transaction(db);
  // Finds the applicant and at the same time demands that the request is still pending: deciding a
  // request a second time ends in 404 and cannot turn an approval into a rejection.
  auto lookup = db.prepare(
      "SELECT user_id FROM organisation_applications WHERE id = ?1 AND organisation_id = ?2 AND status = "
      "'pending'");
  lookup.bind_all(application_id, organisation_id);
  if (!lookup.step()) throw HttpError(404, "No pending application found");
  const auto applicant = lookup.text(0);
  if (template_id) {
    // The template has to be this organisation's own and made for organisation members. Without
    // this check an id from another organisation, or a template for another scope, could be
    // attached to the new member.
    auto owned = db.prepare(
        "SELECT 1 FROM permission_templates WHERE id = ?1 AND organisation_id = ?2 AND scope = "
        "'organisation'");
    owned.bind_all(*template_id, organisation_id);
    if (!owned.step()) throw HttpError(400, "Unknown permission template");
  }
  // The id alone is enough here, since the lookup above has already tied it to this organisation
  // and to the pending status within the same transaction.
  db.prepare(
        "UPDATE organisation_applications SET status = ?1, decided_at = strftime('%Y-%m-%dT%H:%M:%fZ', "
        "'now') "
        "WHERE id = ?2")
      .bind_all(approve ? "approved" : "rejected", application_id)
      .run();
  if (approve) {
    // The applicant may have become a member by another way in the meantime. Their existing row
    // then stays as it is, with its template and administrator flag, and the request is still
    // marked approved.
    db.prepare(
          "INSERT INTO organisation_members (id, organisation_id, user_id, permission_template_id) "
          "VALUES (?1, ?2, ?3, ?4) ON CONFLICT (organisation_id, user_id) DO NOTHING")
        .bind_all(random_uuid(), organisation_id, applicant, template_id)
        .run();
    // Fills the applicant's active organisation only when it is empty. Someone already working in
    // another organisation is not moved by an approval.
    db.prepare("UPDATE users SET active_organisation_id = COALESCE(active_organisation_id, ?1) WHERE id = ?2")
        .bind_all(organisation_id, applicant)
        .run();
  }
  transaction.commit();
  reply_success(exchange.response,
                {{"message", approve ? "Application approved successfully" : "Application rejected"}});
}

void list_admins(Request& request) {
  auto& exchange = request.exchange;
  // Project pages show their organisation's administrators, so whoever can see the organisation
  // may read them; only its administrators get the members who could be added.
  const auto& organisation = request.organisation();
  const auto& organisation_id = organisation.id;
  // Selects every member, administrator or not, and leaves the split to
  // administrators_and_members, which receives the statement bound but not yet stepped. The column
  // order here is what that function reads by, so the two have to change together.
  auto rows = exchange.db().prepare(
      "SELECT m.id, m.is_admin, u.id, u.first_name, u.last_name, u.email, u.avatar_key "
      "FROM organisation_members m JOIN users u ON u.id = m.user_id WHERE m.organisation_id = ?1 "
      "ORDER BY u.last_name, u.first_name, u.email");
  rows.bind_all(organisation_id);
  reply_success(exchange.response, administrators_and_members(rows, organisation.is_admin));
}

// Promotes an existing member and never creates a membership. Naming someone who is already an
// administrator succeeds too, as the update still matches their row.
void add_admin(Request& request) {
  auto& exchange = request.exchange;
  const auto body = exchange.json();
  const auto& organisation_id = request.organisation().id;
  const auto user_id = body.require_string("userId", 64);
  exchange.db()
      .prepare("UPDATE organisation_members SET is_admin = 1 WHERE organisation_id = ?1 AND user_id = ?2")
      .bind_all(organisation_id, user_id)
      .run();
  // Zero means that no membership row matched, not that the flag was already set: SQLite counts
  // matched rows even when the value stays the same.
  if (exchange.db().changes() == 0) throw HttpError(404, "That person is not a member of this organisation");
  reply_success(exchange.response, {{"message", "Administrator added"}});
}

// `adminId` is the id of a membership row, not of a user as in add_admin. The organisation is
// therefore known only after the lookup, and the caller's right is checked here and not by the
// route.
void remove_admin(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  // The id may come in the query with no body at all, and an empty body is not valid JSON, so an
  // empty object takes its place. When both carry an id, the one in the query wins.
  const auto body = exchange.body().empty() ? JsonBody(json::object()) : exchange.json();
  const auto admin_id = exchange.query("adminId").value_or(body.optional_string("adminId", 64).value_or(""));
  auto& db = exchange.db();
  Transaction transaction(db);
  // Finds only rows that are administrators now, so removing the same one twice gives 404 the
  // second time.
  auto lookup = db.prepare("SELECT organisation_id FROM organisation_members WHERE id = ?1 AND is_admin = 1");
  lookup.bind_all(admin_id);
  if (!lookup.step()) throw HttpError(404, "Administrator not found");
  const auto organisation_id = lookup.text(0);
  // The only check of the caller's rights on this path, as the route asks for no more than a
  // signed-in user. It has to stay ahead of the update.
  require_org_admin(context, organisation_id);
  // The count still includes the person to be removed: with 2 the removal goes ahead and leaves 1,
  // with 1 it is refused. Count and update share the transaction, so they belong to one decision.
  auto remaining =
      db.prepare("SELECT count(*) FROM organisation_members WHERE organisation_id = ?1 AND is_admin = 1");
  remaining.bind_all(organisation_id);
  remaining.step();
  // An organisation always keeps someone who can manage it.
  if (remaining.integer(0) <= 1) throw HttpError(409, "An organisation needs at least one administrator");
  // Takes away the flag only; the person stays a member of the organisation.
  db.prepare("UPDATE organisation_members SET is_admin = 0 WHERE id = ?1").bind_all(admin_id).run();
  transaction.commit();
  reply_success(exchange.response, {{"message", "Administrator removed"}});
}

void delete_organisation(Request& request) {
  auto& exchange = request.exchange;
  const auto& organisation_id = request.organisation().id;
  auto& db = exchange.db();
  // The image keys have to be collected before the delete, because they are found through rows
  // that are gone afterwards.
  Transaction transaction(db);
  // Its projects go with it (the rows cascade), and so do the logos and photos of both.
  const auto images = images::organisation_image_keys(db, organisation_id);
  db.prepare("DELETE FROM organisations WHERE id = ?1").bind_all(organisation_id).run();
  transaction.commit();
  // The files go only after the commit, since a file cannot be brought back if the transaction
  // fails. The local `images` does not hide the namespace: a name in front of :: is looked up
  // among namespaces and types only.
  images::forget_images(exchange.state.objects, images);
  reply_success(exchange.response, {{"message", "Organisation deleted"}});
}

// In the order they were added; the id settles the order of favourites created at the same time,
// so the list does not shift between requests.
void list_favourites(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  json favourites = json::array();
  auto rows = exchange.db().prepare(
      "SELECT id, name, url, description FROM favourites WHERE user_id = ?1 ORDER BY created_at, id");
  rows.bind_all(context.user.id);
  while (rows.step()) {
    favourites.push_back({{"id", rows.text(0)},
                          {"name", rows.text(1)},
                          {"url", rows.text(2)},
                          {"description", optional_json(rows.optional_text(3))}});
  }
  reply_data(exchange.response, favourites);
}

void add_favourite(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  const auto body = exchange.json();
  const auto name = trimmed(body.require_string("name", 200));
  // Trimmed before the checks below, so the text that is tested is the text that is stored.
  // "/projects" passes and "projects" is refused. "//host/page" is refused because a browser reads
  // it as an address on another host, and a slash followed by a backslash because browsers treat
  // the backslash like a slash.
  const auto url = trimmed(body.require_string("url", 2000));
  const auto description = body.optional_string("description", 2000);
  if (name.empty() || url.empty()) throw HttpError(400, "Name and URL are required");
  // Favourites are pages of this interface; anything else could send the user elsewhere when chosen.
  if (!url.starts_with("/") || url.starts_with("//") || url.starts_with("/\\"))
    throw HttpError(400, "A favourite must be a page of this application");
  const auto id = random_uuid();
  exchange.db()
      .prepare("INSERT INTO favourites (id, user_id, name, url, description) VALUES (?1, ?2, ?3, ?4, ?5)")
      .bind_all(id, context.user.id, name, url, description)
      .run();
  reply_data(exchange.response,
             {{"id", id}, {"name", name}, {"url", url}, {"description", optional_json(description)}});
}

// The user is part of the condition, so another person's favourite is left alone and answered with
// 404, just like an id that does not exist.
void remove_favourite(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  const auto id = exchange.query("id").value_or("");
  exchange.db()
      .prepare("DELETE FROM favourites WHERE id = ?1 AND user_id = ?2")
      .bind_all(id, context.user.id)
      .run();
  if (exchange.db().changes() == 0) throw HttpError(404, "Favourite not found");
  reply_success(exchange.response);
}

}  // namespace

namespace {

// Access is decided mostly here: handlers that call request.organisation() rely on the scope,
// permission or administrators_only given with their route and do not refuse anyone themselves. A
// route added without these leaves its handler open to more people than intended.
void declare_routes(RouteTable& routes) {
  const auto add = [&](Route route) { routes.add(std::move(route)); };
  add({.method = "GET", .path = "/api/organisations/user", .scope = Scope::User, .handler = user_memberships});
  // The path names no organisation, so the id is taken from the body, which is why the handler
  // finds it in request.organisation().
  add({.method = "POST", .path = "/api/settings/profile/organisation/set-active", .scope = Scope::Organisation,
       .writes = true, .organisation_id = IdSource::body("organisationId"), .handler = set_active_organisation});
  add({.method = "GET", .path = "/api/projects/info/header-data", .scope = Scope::User, .handler = header_data});
  add({.method = "GET", .path = "/api/organisations/search", .scope = Scope::User, .handler = search_organisations});
  add({.method = "POST", .path = "/api/organisations", .scope = Scope::User, .writes = true,
       .handler = create_organisation});
  add({.method = "PATCH", .path = "/api/organisations/{organisationId}", .scope = Scope::Organisation,
       .permission = "can_manage_settings", .writes = true, .handler = update_organisation});
  // Reach::Visible widens the route from members to everyone who can see the organisation, as
  // organisation_layout needs for its "project" access.
  add({.method = "GET", .path = "/api/organisation/{organisationId}/layout", .scope = Scope::Organisation,
       .reach = Reach::Visible, .handler = organisation_layout});
  // Join requests: asked and withdrawn by the person; read and decided by holders of the organisation's keys.
  add({.method = "POST", .path = "/api/organisations/join", .scope = Scope::User, .writes = true,
       .handler = request_to_join});
  add({.method = "POST", .path = "/api/user/applications/revoke", .scope = Scope::User, .writes = true,
       .handler = revoke_application});
  add({.method = "GET", .path = "/api/organisations/{organisationId}/user-applications", .scope = Scope::Organisation,
       .permission = "can_view_user_applications", .handler = organisation_applications});
  // Approving and rejecting share decide_application and differ only in the flag, so both go
  // through the same lookup and the same permission.
  add({.method = "POST", .path = "/api/organisations/{organisationId}/user-applications/approve",
       .scope = Scope::Organisation, .permission = "can_manage_user_applications", .writes = true,
       .handler = [](Request& request) { decide_application(request, true); }});
  add({.method = "POST", .path = "/api/organisations/{organisationId}/user-applications/reject",
       .scope = Scope::Organisation, .permission = "can_manage_user_applications", .writes = true,
       .handler = [](Request& request) { decide_application(request, false); }});
  // Administrators appoint administrators and delete the organisation: no template key grants these.
  add({.method = "GET", .path = "/api/organisations/admins", .scope = Scope::Organisation, .reach = Reach::Visible,
       .organisation_id = IdSource::query("organisationId"), .handler = list_admins});
  add({.method = "POST", .path = "/api/organisations/admins", .scope = Scope::Organisation, .writes = true,
       .administrators_only = true, .organisation_id = IdSource::body("organisationId"), .handler = add_admin});
  // The administrator is named by membership id, so the organisation is found from it (remove_admin).
  add({.method = "DELETE", .path = "/api/organisations/admins", .scope = Scope::User, .writes = true,
       .handler = remove_admin});
  add({.method = "POST", .path = "/api/organisations/delete", .scope = Scope::Organisation, .writes = true,
       .administrators_only = true, .organisation_id = IdSource::body("organisationId"),
       .handler = delete_organisation});
  add({.method = "GET", .path = "/api/favorites", .scope = Scope::User, .handler = list_favourites});
  add({.method = "POST", .path = "/api/favorites", .scope = Scope::User, .writes = true, .handler = add_favourite});
  add({.method = "DELETE", .path = "/api/favorites", .scope = Scope::User, .writes = true,
       .handler = remove_favourite});
}

// Nothing else in this file refers to declare_routes: this object hands it over under the module's
// name, and without it none of the routes above would be declared.
const ModuleRegistration registered{{.name = "organisations", .routes = declare_routes}};

}  // namespace

}  // namespace mavoli::service::tools::organisations
