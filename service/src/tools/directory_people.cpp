// Adding people: the add pages' candidates, the e-mail lookup, creating an account (or taking an existing
// one) into a project, creating a subcontractor organisation with its administrator, and adding existing
// people to a project or an organisation.
//
// Rules kept here:
// - Every operation needs `can_add_people` where it adds (the project or the organisation); the lookup too,
//   so the address book of the platform is open only to those who may add someone to that project.
// - Only people of the organisations taking part in the project are offered to and accepted by a project,
//   and only people on the organisation's projects to and by an organisation; an id from elsewhere is 404.
// - Someone put into an organisation the caller cannot add people to (another company) joins the project at
//   once, but their membership of that organisation waits for its administrators' approval (a join request).
// - An account created for someone else has no password: the person gets an invitation link by e-mail to
//   choose one. Nothing secret is ever part of an answer or a log line.

#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "core/business_number.hpp"
#include "core/clock.hpp"
#include "core/email_address.hpp"
#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/module.hpp"
#include "core/outbox.hpp"
#include "core/plain_text.hpp"
#include "core/random_values.hpp"
#include "core/router.hpp"
#include "tools/account_flow.hpp"
#include "tools/directory_scope.hpp"
#include "tools/identity_json.hpp"

namespace mavoli::service::tools::directory_people {
namespace {

using nlohmann::json;

// Lengths here are compared with `std::string::size()`, so they count bytes: in UTF-8 an accented
// letter uses two of the 100.
constexpr std::size_t kMaxNameLength = 100;
constexpr std::size_t kMaxEmailLength = 254;
constexpr std::size_t kMaxOrganisationNameLength = 100;
constexpr std::size_t kMaxDescriptionLength = 500;
// Counted on the list as sent, before duplicates are dropped: 501 copies of one id are refused.
constexpr std::size_t kMaxIdsPerRequest = 500;
// 604800 seconds. The invitation mail says "seven days" in fixed text, so both have to change
// together.
constexpr std::int64_t kInvitationLifetimeSeconds = 7 * 24 * 60 * 60;

// Where a join request filed on someone's behalf came from: the project they were added to. The
// organisation's applications page shows such requests as added by a project administrator.
void create_origins_table(Connection& db) {
  // The origin lives and dies with its application, while deleting the project or the person who
  // added only blanks that column, so the application itself stays.
  db.exec(R"sql(
CREATE TABLE organisation_application_origins (
  application_id TEXT PRIMARY KEY REFERENCES organisation_applications (id) ON DELETE CASCADE,
  project_id TEXT REFERENCES projects (id) ON DELETE SET NULL,
  added_by TEXT REFERENCES users (id) ON DELETE SET NULL
);
)sql");
}

// The registration at the end of the file takes the whole array through `std::begin` and
// `std::end`, so a further entry is picked up without touching it.
const Migration kMigrations[] = {{1, "organisation_application_origins", create_origins_table}};

// Filled by position in `find_account`: the order of the fields must stay the order of the
// selected columns.
struct Account {
  std::string id;
  std::optional<std::string> first_name;
  std::optional<std::string> last_name;
  std::optional<std::string> job_title;
};

// Compares the address exactly, so pass only what `checked_email` returned. `create_account` is
// given that same form, which is why an account made here is found again. Without a matching row
// the result is empty, and callers take that as "create one".
std::optional<Account> find_account(Connection& db, const std::string& email) {
  return db.row(
      "SELECT id, first_name, last_name, job_title FROM users WHERE email = ?1",
      [](Statement& row) {
        return Account{row.text(0), row.optional_text(1), row.optional_text(2), row.optional_text(3)};
      },
      email);
}

// Normalises first, so that the length and the format are judged on the form that is stored and
// looked up. The empty case comes before the format test to get its own message; 254 bytes pass,
// 255 do not.
std::string checked_email(const std::string& text) {
  const auto email = normalise_email(text);
  if (email.empty()) throw HttpError(400, "Email is required");
  if (email.size() > kMaxEmailLength) throw HttpError(400, "Email must be less than 255 characters");
  if (!is_valid_email(email)) throw HttpError(400, "Please enter a valid email address");
  return email;
}

// A short text field: trimmed, nullopt when empty, 400 when too long.
std::optional<std::string> short_text(const JsonBody& body, std::string_view field, std::size_t max_length,
                                      const char* too_long) {
  // The limit for the raw value is ten times the real one (1000 for a name of 100), leaving room
  // for surrounding blanks that trimming removes before the real limit is tested.
  const auto value = body.optional_string(field, 10 * max_length);
  if (!value) return std::nullopt;
  auto clean = trimmed(*value);
  // A field of blanks counts as not sent. Whether that is an error is left to the caller, which
  // tests the result where the field is required.
  if (clean.empty()) return std::nullopt;
  if (clean.size() > max_length) throw HttpError(400, too_long);
  return clean;
}

// Joins the names that are there, and falls back to the e-mail address when neither has text, so a
// mail never opens with an empty name. "Ada" and "Lovelace" give "Ada Lovelace"; a last name alone
// gets no leading space.
std::string display_name(const SignedInUser& user) {
  std::string name = user.first_name.value_or("");
  if (user.last_name && !user.last_name->empty()) name += (name.empty() ? "" : " ") + *user.last_name;
  return name.empty() ? user.email : name;
}

// Callers ask this before `join_project`, which inserts without looking.
bool in_project(Connection& db, const std::string& project_id, const std::string& user_id) {
  return db.exists("SELECT 1 FROM project_members WHERE project_id = ?1 AND user_id = ?2", project_id, user_id);
}

bool in_organisation(Connection& db, const std::string& organisation_id, const std::string& user_id) {
  return db.exists("SELECT 1 FROM organisation_members WHERE organisation_id = ?1 AND user_id = ?2",
                   organisation_id, user_id);
}

// Stores the account without any password; the caller follows up with `send_invitation`. It does
// not look for an existing account, so `find_account` must have come back empty in the same
// transaction. The id is generated here rather than read back, which lets the caller use it at
// once for the membership rows.
std::string create_account(Connection& db, const std::string& email, const std::optional<std::string>& first_name,
                           const std::optional<std::string>& last_name, const std::optional<std::string>& job_title) {
  const auto id = random_uuid();
  db.prepare("INSERT INTO users (id, email, first_name, last_name, job_title) VALUES (?1, ?2, ?3, ?4, ?5)")
      .bind_all(id, email, first_name, last_name, job_title)
      .run();
  return id;
}

// The invitation of a new account: a one-time link (a week) to choose a password, by e-mail only.
void send_invitation(Exchange& exchange, const std::string& user_id, const std::string& email,
                     const std::string& inviter, const std::string& place) {
  auto& db = exchange.db();
  // The plain token exists only in this function and in the mail. The table receives its hash, so
  // the link cannot be put together again from the stored row; a lost mail needs a new token.
  const auto token = random_hex(32);
  // The row goes into the password reset table, and the link below leads to the reset page, so an
  // invitation is a reset token with a week to run. The user row must exist by now, as the token
  // refers to it.
  db.prepare("INSERT INTO password_reset_tokens (token_hash, user_id, expires_at) VALUES (?1, ?2, ?3)")
      .bind_all(secret_hash(token), user_id, system_now() + kInvitationLifetimeSeconds)
      .run();
  exchange.state.outbox.send(db, OutboxChannel::Email, email, "You have been invited to Mavoli",
                             inviter + " created a Mavoli account for you and added you to " + place +
                                 ".\n\nOpen this link to choose your password (valid for seven days):\n"
                                 "/auth/reset-password?token=" +
                                 token);
}

// For people who already had an account: no link and no token, so being added to something leaves
// their password alone. `place` follows "added you to" and therefore brings its own article, as in
// "the project Harbour".
void send_added_notice(Exchange& exchange, const std::string& email, const std::string& inviter,
                       const std::string& place) {
  exchange.state.outbox.send(exchange.db(), OutboxChannel::Email, email, "You have been added to " + place,
                             inviter + " added you to " + place + " on Mavoli.");
}

// Only `AwaitingApproval` means that no membership row exists after the call. `create_and_add`
// reports that case to the caller and treats the other two alike.
enum class Joining { AlreadyMember, Joined, AwaitingApproval };

// Puts the user into the organisation when the caller may add people to it, else files a join request for
// its administrators (once).
Joining join_organisation(Connection& db, const RequestContext& caller, const std::string& organisation_id,
                          const std::string& user_id, const std::string& project_id, bool as_admin = false) {
  // Comes before the question of rights, so a member gets neither a second membership row nor a
  // join request. It also means `as_admin` does not promote someone who already belongs to the
  // organisation.
  if (in_organisation(db, organisation_id, user_id)) return Joining::AlreadyMember;
  // The caller's rights in this organisation, which may differ from those in the project that let
  // the request through. A null pointer counts as having none.
  const auto* access = caller.organisation(organisation_id);
  // An administrator needs no separate permission, but both ways require membership. `as_admin`
  // skips the test altogether, so it may be passed only for an organisation the caller has just
  // created.
  const bool may_add =
      as_admin || (access != nullptr && access->is_member && (access->is_admin || access->permissions.has("can_add_people")));
  if (!may_add) {
    // Only a pending request blocks a new one; an earlier one that was decided does not. When the
    // person is added to a second project meanwhile, the first request stays as it is, with the
    // first project as its origin.
    if (!db.exists("SELECT 1 FROM organisation_applications WHERE organisation_id = ?1 AND user_id = ?2 "
                   "AND status = 'pending'",
                   organisation_id, user_id)) {
      // Generated up front because both rows below need it. The application has to be inserted
      // first: the origin row references it.
      const auto application_id = random_uuid();
      db.prepare("INSERT INTO organisation_applications (id, organisation_id, user_id, status, message) "
                 "VALUES (?1, ?2, ?3, 'pending', ?4)")
          .bind_all(application_id, organisation_id, user_id,
                    "Added to a project by " + display_name(caller.user))
          .run();
      db.prepare("INSERT INTO organisation_application_origins (application_id, project_id, added_by) "
                 "VALUES (?1, ?2, ?3)")
          .bind_all(application_id, project_id, caller.user.id)
          .run();
    }
    return Joining::AwaitingApproval;
  }
  // From here on the membership takes effect at once, with administrator rights only when
  // `as_admin` was passed.
  db.prepare("INSERT INTO organisation_members (id, organisation_id, user_id, is_admin) VALUES (?1, ?2, ?3, ?4)")
      .bind_all(random_uuid(), organisation_id, user_id, as_admin)
      .run();
  // Sets the active organisation only where there was none: a new account starts out in this
  // organisation, while someone already active in another one stays there.
  db.prepare("UPDATE users SET active_organisation_id = COALESCE(active_organisation_id, ?1) WHERE id = ?2")
      .bind_all(organisation_id, user_id)
      .run();
  return Joining::Joined;
}

// Inserts without any check. Callers make sure beforehand, in the same transaction, that the
// person is not in the project yet and that the template passes `require_project_template`.
void join_project(Connection& db, const ProjectAccess& project, const std::string& user_id,
                  const std::string& template_id) {
  db.prepare("INSERT INTO project_members (id, project_id, user_id, permission_template_id) VALUES (?1, ?2, ?3, ?4)")
      .bind_all(random_uuid(), project.id, user_id, template_id)
      .run();
}

std::string project_place(const ProjectAccess& project) { return "the project " + project.name; }

// Goes through the organisations of the project and asks about each, rather than listing the
// person's memberships, so an organisation outside the project is never named in the lookup's
// answer. Someone who belongs to none of them gives an empty array.
json memberships_in(Connection& db, const ProjectAccess& project, const std::string& user_id) {
  json out = json::array();
  for (const auto& organisation : project_organisations(db, project)) {
    if (in_organisation(db, organisation.id, user_id))
      out.push_back({{"organisationId", organisation.id}, {"name", organisation.name}});
  }
  return out;
}

// GET /api/directory/lookup-user?email=&organisationId=&projectId=: whether an account has the address, and
// (of the organisations taking part in the project) which ones it belongs to.
void lookup_user(Request& request) {
  const auto& project = request.project();
  // A missing parameter becomes an empty string, so it ends in the same 400 "Email is required" as
  // an empty one.
  const auto email = checked_email(request.query("email").value_or(""));
  auto& db = request.db();
  // Holds the reads below together, so that the account, its project membership and its
  // organisations are reported as of one moment.
  Transaction snapshot(db, Transaction::Kind::Deferred);
  const auto account = find_account(db, email);
  // The complete answer for an unknown address. It is a normal success with every key present, not
  // a 404, so the page can go on to offer creating an account; the branch below only overwrites
  // values.
  json answer = {{"exists", false}, {"alreadyInProject", false}, {"user", nullptr},
                 {"organisationMemberships", json::array()}};
  if (account) {
    answer["exists"] = true;
    answer["alreadyInProject"] = in_project(db, project.id, account->id);
    answer["user"] = {{"id", account->id},
                      {"firstName", optional_json(account->first_name)},
                      {"lastName", optional_json(account->last_name)},
                      {"jobTitle", optional_json(account->job_title)}};
    answer["organisationMemberships"] = memberships_in(db, project, account->id);
  }
  snapshot.commit();
  reply_success(request.response(), answer);
}

// POST /api/directory/{projectId}/users/create-and-add
void create_and_add(Request& request) {
  // The body is checked completely before the transaction starts, then the database checks run,
  // then the writes, and the reply is sent after the commit. Keep that order: a refusal then comes
  // before the first insert, and success is not reported for something that was not stored.
  const auto& project = request.project();
  const auto& caller = request.user();
  const auto body = request.json();
  const auto email = checked_email(body.require_string("email", 1000));
  const auto first_name = short_text(body, "firstName", kMaxNameLength, "First name must be less than 100 characters");
  const auto last_name = short_text(body, "lastName", kMaxNameLength, "Last name must be less than 100 characters");
  const auto job_title = short_text(body, "jobTitle", kMaxNameLength, "Job title must be less than 100 characters");
  // 64 bounds the length of an id. An overlong one gets the message of an organisation that cannot
  // be found, though as a 400.
  const auto organisation_id = short_text(body, "organisationId", 64, "Organisation not found");
  if (!organisation_id) throw HttpError(400, "Organisation is required");
  const auto template_id = short_text(body, "projectPermissionTemplateId", 64, "Permission template not found");
  if (!template_id) throw HttpError(400, "Permission template is required");

  auto& db = request.db();
  // Checks and writes share this transaction, so the answers "no such account" and "not in the
  // project" belong to the same unit of work as the rows that rely on them.
  Transaction transaction(db);
  require_project_template(db, project, *template_id);
  // The route's permission covers the project only, while this id comes from the body. Without the
  // test, a caller could file a join request with an organisation that has nothing to do with the
  // project.
  if (!takes_part_in_project(db, project, *organisation_id))
    throw HttpError(400, "This organisation does not take part in the project");
  const auto existing = find_account(db, email);
  // A conflict here, whereas `add_to_project` quietly skips such people: with a single person
  // there would be nothing left to do.
  if (existing && in_project(db, project.id, existing->id)) throw HttpError(409, "User is already in this project");
  // Required only when an account has to be created. This can be decided only after the lookup,
  // which is why it is not among the body checks above.
  if (!existing && !first_name) throw HttpError(400, "First name is required");

  // An existing account is taken as it is: names and job title from the request are ignored, so
  // nobody can rename someone else by adding them.
  const auto user_id = existing ? existing->id : create_account(db, email, first_name, last_name, job_title);
  // Joining the project does not depend on this result. If the caller may not add people to the
  // organisation, the person still gets the project row below, and the organisation only a join
  // request.
  const auto joining = join_organisation(db, caller, *organisation_id, user_id, project.id);
  join_project(db, project, user_id, *template_id);
  const auto inviter = display_name(caller.user);
  // Only an account created in this request gets the link for choosing a password; `existing` was
  // read before `create_account`, so it still tells the two cases apart.
  if (existing) send_added_notice(request.exchange, email, inviter, project_place(project));
  else send_invitation(request.exchange, user_id, email, inviter, project_place(project));
  transaction.commit();

  // `info` is true only when approval is pending. A new person in another company's organisation
  // gives "Account created and user added to project. Organisation membership requires admin
  // approval".
  const bool awaiting = joining == Joining::AwaitingApproval;
  std::string message = existing ? "User added to project" : "Account created and user added to project";
  if (awaiting) message += ". Organisation membership requires admin approval";
  reply_success(request.response(), {{"info", awaiting}, {"message", message}, {"userId", user_id}});
}

// POST /api/directory/organisations/create-with-director: a subcontractor (guest) organisation whose
// administrator is the given person, who also joins the project.
void create_with_director(Request& request) {
  // The project is the one named by `projectId` in the body, as the route declares, because the
  // path carries no id.
  const auto& project = request.project();
  const auto& caller = request.user();
  const auto body = request.json();
  const auto name = short_text(body, "organisationName", kMaxOrganisationNameLength,
                               "Organisation name must be less than 100 characters");
  if (!name) throw HttpError(400, "Organisation name is required");
  const auto description = short_text(body, "organisationDescription", kMaxDescriptionLength,
                                      "Description must be less than 500 characters");
  // The number is optional: when nothing is left after cleaning, the range test is skipped. The
  // range applies to the cleaned value, with 3 and 49 characters both accepted.
  const auto business_number = cleaned_business_number(body.optional_string("businessNumber", 200).value_or(""));
  if (!business_number.empty() && (business_number.size() < 3 || business_number.size() > 49))
    throw HttpError(400, "Business number must be between 3 and 49 characters");
  const auto discipline = short_text(body, "discipline", kMaxNameLength, "Discipline must be less than 100 characters");
  const auto email = checked_email(body.require_string("directorEmail", 1000));
  const auto first_name =
      short_text(body, "directorFirstName", kMaxNameLength, "First name must be less than 100 characters");
  const auto last_name =
      short_text(body, "directorLastName", kMaxNameLength, "Last name must be less than 100 characters");
  const auto job_title =
      short_text(body, "directorJobTitle", kMaxNameLength, "Job title must be less than 100 characters");
  const auto template_id = short_text(body, "projectPermissionTemplateId", 64, "Permission template not found");
  if (!template_id) throw HttpError(400, "Permission template is required");

  auto& db = request.db();
  Transaction transaction(db);
  require_project_template(db, project, *template_id);
  // Identical means the same name regardless of case and the same number, where a missing number
  // counts as empty. Two organisations "Acme" and "ACME" without a number collide; "Acme" with a
  // number and "Acme" without one do not.
  if (db.exists("SELECT 1 FROM organisations WHERE lower(name) = lower(?1) AND COALESCE(business_number, '') = ?2",
                *name, business_number))
    throw HttpError(409, "An organisation with identical details already exists");
  // Checked before the organisation is inserted, so a director who cannot be added does not leave
  // an organisation without an administrator.
  const auto existing = find_account(db, email);
  if (existing && in_project(db, project.id, existing->id))
    throw HttpError(409, "This person is already in this project");
  if (!existing && !first_name) throw HttpError(400, "First name is required");

  const auto organisation_id = random_uuid();
  // An empty business number is stored as NULL, the form the `COALESCE` in the duplicate test
  // above expects.
  db.prepare("INSERT INTO organisations (id, name, business_number, account_type, discipline, description) "
             "VALUES (?1, ?2, ?3, 'guest', ?4, ?5)")
      .bind_all(organisation_id, *name,
                business_number.empty() ? std::nullopt : std::optional<std::string>(business_number), discipline,
                description)
      .run();
  const auto user_id = existing ? existing->id : create_account(db, email, first_name, last_name, job_title);
  // The caller does not belong to the organisation created a moment ago. Without the flag the
  // director would end up with a pending request, and there would be no administrator to approve
  // it.
  join_organisation(db, caller, organisation_id, user_id, project.id, /*as_admin=*/true);
  join_project(db, project, user_id, *template_id);
  const auto inviter = display_name(caller.user);
  // Reads on from "added you to", for example "the organisation Acme (as its administrator) and
  // the project Harbour".
  const auto place = "the organisation " + *name + " (as its administrator) and " + project_place(project);
  if (existing) send_added_notice(request.exchange, email, inviter, place);
  else send_invitation(request.exchange, user_id, email, inviter, place);
  transaction.commit();
  reply_success(request.response(),
                {{"organisationId", organisation_id},
                 {"data", {{"id", organisation_id}, {"name", *name}}},
                 {"message", "Organisation \"" + *name + "\" created successfully"}},
                201);
}

// Gives the ids without duplicates, in the order they were sent: ["b", "a", "b"] becomes b, a. An
// empty array is not an error here; both callers answer it with their own 400.
std::vector<std::string> id_list(const JsonBody& body, std::string_view field) {
  const auto& list = body.require_array(field);
  if (list.size() > kMaxIdsPerRequest) throw HttpError(400, "Too many users at once");
  std::vector<std::string> ids;
  std::set<std::string> seen;
  for (const auto& entry : list) {
    // One bad entry refuses the whole list. The type test must stay first, because
    // `get<std::string>()` throws on a value that is not a string.
    if (!entry.is_string() || entry.get<std::string>().empty() || entry.get<std::string>().size() > 64)
      throw HttpError(400, "Invalid " + std::string(field));
    // `insert` reports through `second` whether the id was new, so the set does the checking and
    // the vector keeps the order.
    if (seen.insert(entry.get<std::string>()).second) ids.push_back(entry.get<std::string>());
  }
  return ids;
}

// GET /api/project/{organisationId}/{projectId}/directory/people/add: the people of the organisations taking
// part, each marked when already in the project, and the templates to give them.
void project_candidates(Request& request) {
  const auto& project = request.project();
  auto& db = request.db();
  // One snapshot for all organisations and the templates, as the list is put together from several
  // queries.
  Transaction snapshot(db, Transaction::Kind::Deferred);
  json people = json::array();
  for (const auto& organisation : project_organisations(db, project)) {
    // Runs once per organisation, so the sorting holds within an organisation and the list is
    // grouped by them. Someone who belongs to two of them appears twice, with the same `userId`
    // but different `id` values.
    auto rows = db.prepare(
        "SELECT om.id, u.id AS user_id, u.first_name, u.last_name, u.email, u.job_title, u.avatar_key, "
        "  om.created_at, EXISTS (SELECT 1 FROM project_members pm WHERE pm.project_id = ?2 AND pm.user_id = u.id) "
        "  AS in_project "
        "FROM organisation_members om JOIN users u ON u.id = om.user_id WHERE om.organisation_id = ?1 "
        "ORDER BY lower(u.first_name), lower(u.last_name), u.email");
    // Bound by number, not by place in the text: ?1 is the organisation although ?2, the project,
    // appears first in the statement.
    rows.bind_all(organisation.id, project.id);
    while (rows.step()) {
      const auto first = rows.optional_text("first_name");
      const auto last = rows.optional_text("last_name");
      std::string full = first.value_or("");
      if (last && !last->empty()) full += (full.empty() ? "" : " ") + *last;
      // `id`, `uniqueId` and `organisationUserId` are all the id of the membership row, not of the
      // person. That is what `add_to_project` expects back in `userOrgUserIds`.
      people.push_back({{"id", rows.text("id")},
                        {"uniqueId", rows.text("id")},
                        {"organisationUserId", rows.text("id")},
                        {"userId", rows.text("user_id")},
                        {"firstName", optional_json(first)},
                        {"lastName", optional_json(last)},
                        {"fullName", full.empty() ? rows.text("email") : full},
                        {"email", rows.text("email")},
                        {"jobTitle", optional_json(rows.optional_text("job_title"))},
                        {"avatarStorageKey", optional_json(rows.optional_text("avatar_key"))},
                        {"avatarUrl", storage_url(rows.optional_text("avatar_key"))},
                        {"organisationId", organisation.id},
                        {"organisationName", organisation.name},
                        {"dateJoined", rows.text("created_at")},
                        {"inProject", rows.flag("in_project")}});
    }
  }
  auto templates = project_template_choices(db, project);
  snapshot.commit();
  reply_success(request.response(), {{"people", people}, {"projectPermissionTemplates", templates}});
}

// POST /api/directory/{projectId}/users/add `{userOrgUserIds, projectPermissionTemplateId}`
void add_to_project(Request& request) {
  const auto& project = request.project();
  const auto body = request.json();
  const auto ids = id_list(body, "userOrgUserIds");
  if (ids.empty()) throw HttpError(400, "Please select at least one user to add");
  const auto template_id = short_text(body, "projectPermissionTemplateId", 64, "Permission template not found");
  if (!template_id) throw HttpError(400, "Permission template is required");
  auto& db = request.db();
  Transaction transaction(db);
  require_project_template(db, project, *template_id);
  // The organisations whose members may be added, collected once so that each id below costs one
  // query and a look into the set.
  std::set<std::string> allowed;
  for (const auto& organisation : project_organisations(db, project)) allowed.insert(organisation.id);
  std::vector<std::string> users;
  // Resolves every id before the first insert, so a single wrong one refuses the request as a
  // whole instead of adding half of the selection.
  for (const auto& id : ids) {
    const auto member = db.row(
        "SELECT user_id, organisation_id FROM organisation_members WHERE id = ?1",
        [](Statement& row) { return std::pair{row.text(0), row.text(1)}; }, id);
    // An unknown id and one from an organisation outside the project get the same 404, so the
    // answer does not tell whether the membership exists.
    if (!member || !allowed.contains(member->second)) throw HttpError(404, "User not found");
    users.push_back(member->first);
  }
  std::size_t added = 0;
  for (const auto& user : users) {
    // Skips people who were in the project before, and also the second row of someone picked
    // through two organisations: their membership ids differ, so `id_list` keeps both, but the
    // first round has already inserted the person. Three ids, two for one new person and one for a
    // project member, give `added` 1.
    if (in_project(db, project.id, user)) continue;
    join_project(db, project, user, *template_id);
    ++added;
  }
  transaction.commit();
  // Everybody was in the project already. That is a success of type "info" rather than an error,
  // so sending the same selection twice does no harm.
  if (added == 0) {
    reply_success(request.response(),
                  {{"type", "info"}, {"message", "The selected users are already in this project"}, {"added", 0}});
    return;
  }
  reply_success(request.response(),
                {{"type", "success"},
                 {"message", added == 1 ? "User added to project successfully" : "Users added to project successfully"},
                 {"added", added}});
}

// Who an organisation may add: people on its projects who do not belong to it yet.
constexpr std::string_view kOrganisationCandidates =
    "SELECT DISTINCT u.id FROM project_members pm JOIN projects p ON p.id = pm.project_id "
    "JOIN users u ON u.id = pm.user_id WHERE p.organisation_id = ?1 "
    "AND NOT EXISTS (SELECT 1 FROM organisation_members om WHERE om.organisation_id = ?1 AND om.user_id = u.id)";

// GET /api/organisation/{organisationId}/directory/add
void organisation_candidates(Request& request) {
  const auto& organisation = request.organisation();
  auto& db = request.db();
  Transaction snapshot(db, Transaction::Kind::Deferred);
  // The active organisation is named only while the person still belongs to it; otherwise the
  // inner query finds no row and the value is null. The candidates query goes in as a subquery
  // using the same ?1, so one bind serves both. `IN` keeps each person to one row, however many of
  // the projects they are on.
  auto rows = db.prepare(
      "SELECT u.id, u.first_name, u.last_name, u.email, u.job_title, u.avatar_key, u.created_at, "
      "  (SELECT o.name FROM organisations o JOIN organisation_members om ON om.organisation_id = o.id "
      "     WHERE o.id = u.active_organisation_id AND om.user_id = u.id) AS active_organisation "
      "FROM users u WHERE u.id IN (" +
      std::string(kOrganisationCandidates) + ") ORDER BY lower(u.first_name), lower(u.last_name), u.email");
  rows.bind_all(organisation.id);
  json people = json::array();
  while (rows.step()) {
    const auto user_id = rows.text("id");
    const auto first = rows.optional_text("first_name");
    const auto last = rows.optional_text("last_name");
    std::string full = first.value_or("");
    if (last && !last->empty()) full += (full.empty() ? "" : " ") + *last;
    json memberships = json::array();
    // Lists every organisation of the person, not just those connected with this one, at the cost
    // of one query per candidate.
    auto joined = db.prepare(
        "SELECT o.id, o.name FROM organisation_members om JOIN organisations o ON o.id = om.organisation_id "
        "WHERE om.user_id = ?1 ORDER BY lower(o.name), o.id");
    joined.bind_all(user_id);
    while (joined.step()) memberships.push_back({{"organisationId", joined.text(0)}, {"name", joined.text(1)}});
    // Here all three ids are the user's own, unlike in `project_candidates`: these people have no
    // membership row in this organisation yet. `add_to_organisation` takes them back as they are.
    people.push_back({{"id", user_id},
                      {"userId", user_id},
                      {"uniqueId", user_id},
                      {"firstName", optional_json(first)},
                      {"lastName", optional_json(last)},
                      {"fullName", full.empty() ? rows.text("email") : full},
                      {"email", rows.text("email")},
                      {"jobTitle", optional_json(rows.optional_text("job_title"))},
                      {"avatarStorageKey", optional_json(rows.optional_text("avatar_key"))},
                      {"avatarUrl", storage_url(rows.optional_text("avatar_key"))},
                      {"activeOrganisationName", optional_json(rows.optional_text("active_organisation"))},
                      {"organisationMemberships", memberships},
                      {"dateCreated", rows.text("created_at")}});
  }
  snapshot.commit();
  reply_success(request.response(), {{"people", people}});
}

// POST /api/directory/organisations/{organisationId}/users/add `{userId}` or `{userIds}`
void add_to_organisation(Request& request) {
  const auto& organisation = request.organisation();
  const auto body = request.json();
  std::vector<std::string> ids;
  // `userIds` wins when both fields are sent, and an empty list does not fall back to `userId`: it
  // ends in the 400 below.
  if (body.has("userIds")) ids = id_list(body, "userIds");
  else if (const auto one = body.optional_string("userId", 64)) ids.push_back(*one);
  if (ids.empty()) throw HttpError(400, "Please select at least one user to add");
  auto& db = request.db();
  Transaction transaction(db);
  std::size_t added = 0;
  // The first pass only checks, the second writes, so one stranger in the list means that nobody
  // is added. Members are passed over first because the candidates query leaves them out, and they
  // would otherwise count as not found.
  for (const auto& id : ids) {
    if (in_organisation(db, organisation.id, id)) continue;
    // The condition is simply appended, which works only while the shared query ends inside its
    // `WHERE` clause; an `ORDER BY` at its end would break this line.
    if (!db.exists(std::string(kOrganisationCandidates) + " AND u.id = ?2", organisation.id, id))
      throw HttpError(404, "User not found");
  }
  for (const auto& id : ids) {
    if (in_organisation(db, organisation.id, id)) continue;
    // Joins directly, without a join request, because the route already demands `can_add_people`
    // in this very organisation. `is_admin` is not set here, so the column's default applies.
    db.prepare("INSERT INTO organisation_members (id, organisation_id, user_id) VALUES (?1, ?2, ?3)")
        .bind_all(random_uuid(), organisation.id, id)
        .run();
    // The same rule as in `join_organisation`: fills in a missing active organisation and leaves a
    // chosen one alone. Change both together.
    db.prepare("UPDATE users SET active_organisation_id = COALESCE(active_organisation_id, ?1) WHERE id = ?2")
        .bind_all(organisation.id, id)
        .run();
    ++added;
  }
  transaction.commit();
  // As in `add_to_project`, a selection made up entirely of members is answered as information
  // with `added` 0.
  if (added == 0) {
    reply_success(request.response(), {{"type", "info"},
                                       {"message", "The selected users already belong to this organisation"},
                                       {"added", 0}});
    return;
  }
  reply_success(request.response(),
                {{"type", "success"},
                 {"message", added == 1 ? "User added to organisation successfully"
                                        : "Users added to organisation successfully"},
                 {"added", added}});
}

// The handlers do not test the caller's `can_add_people` for the route's project or organisation
// themselves; they rely on the `scope` and `permission` given here. A new route without them would
// open its handler to people who may not add anyone.
void declare_routes(RouteTable& routes) {
  routes.add({.method = "GET", .path = "/api/project/{organisationId}/{projectId}/directory/people/add",
              .scope = Scope::Project, .permission = "can_add_people", .handler = project_candidates});
  routes.add({.method = "GET", .path = "/api/organisation/{organisationId}/directory/add",
              .scope = Scope::Organisation, .permission = "can_add_people", .handler = organisation_candidates});
  // The path has no ids, so both are taken from the query string. The handler reads only the
  // project.
  routes.add({.method = "GET", .path = "/api/directory/lookup-user", .scope = Scope::Project,
              .permission = "can_add_people", .organisation_id = IdSource::query("organisationId"),
              .project_id = IdSource::query("projectId"), .handler = lookup_user});
  routes.add({.method = "POST", .path = "/api/directory/{projectId}/users/create-and-add", .scope = Scope::Project,
              .permission = "can_add_people", .writes = true, .handler = create_and_add});
  routes.add({.method = "POST", .path = "/api/directory/organisations/create-with-director",
              .scope = Scope::Project, .permission = "can_add_people", .writes = true,
              .project_id = IdSource::body("projectId"), .handler = create_with_director});
  routes.add({.method = "POST", .path = "/api/directory/{projectId}/users/add", .scope = Scope::Project,
              .permission = "can_add_people", .writes = true, .handler = add_to_project});
  routes.add({.method = "POST", .path = "/api/directory/organisations/{organisationId}/users/add",
              .scope = Scope::Organisation, .permission = "can_add_people", .writes = true,
              .handler = add_to_organisation});
}

// Registers the module when its constructor runs during static initialisation; nothing refers to
// the object by name. It copies from `kMigrations`, which must stay defined above it, since
// objects in one source file are initialised in the order of their definitions.
const ModuleRegistration registered{{.name = "directory_people",
                                     .migrations = {std::begin(kMigrations), std::end(kMigrations)},
                                     .routes = declare_routes}};

}  // namespace
}  // namespace mavoli::service::tools::directory_people
