// The signed-in user's own account: the profile page and its form, changing the e-mail address and the
// password with a code, the organisations the user belongs to (primary one, leaving), and deleting the
// account. Codes, password rules and sessions are the sign-in flows' own (account_flow).

#include <algorithm>

#include "core/attempt_limiter.hpp"
#include "core/clock.hpp"
#include "core/email_address.hpp"
#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/log_line.hpp"
#include "core/module.hpp"
#include "core/request_context.hpp"
#include "core/session_cookie.hpp"
#include "core/session_store.hpp"
#include "core/stored_objects.hpp"
#include "tools/account_flow.hpp"
#include "tools/identity_json.hpp"

namespace mavoli::service::tools::account_settings {
namespace {

using nlohmann::json;

// Caps the text handed to the password hash, whose cost is noticeable.
constexpr std::size_t kMaxPasswordLength = 1024;
// Codes sent to a new address wait here with that address; they never confirm the account's own address.
constexpr CodeStore kEmailChangeCodes{"email_change_codes"};

// Has the columns a CodeStore table needs, plus the address the code was sent to. new_email needs
// its default because send_code inserts the row without naming it; request_email_change fills it
// in straight afterwards. The user_id key allows one pending change per user.
void create_email_change_codes(Connection& db) {
  db.exec(R"sql(
CREATE TABLE email_change_codes (
  user_id TEXT PRIMARY KEY REFERENCES users (id) ON DELETE CASCADE,
  new_email TEXT NOT NULL DEFAULT '',
  code_hash TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  attempts_left INTEGER NOT NULL,
  sent_at INTEGER NOT NULL
);
)sql");
}

const Migration kMigrations[] = {{1, "email_change_codes", create_email_change_codes}};

// Text made only of white space gives an empty string. For two spaces, "Ann" and a line break,
// first is 2 and last is 4, so 3 characters are kept.
std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return "";
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// ---- profile ----

json provider_fields(Connection& db, const std::string& user_id) {
  // All the fields are set to null first, so providers the user has not linked still appear in the
  // answer. A row for "google" then fills googleId and googleEmail.
  json fields;
  for (const char* provider : {"google", "microsoft", "apple"}) {
    fields[std::string(provider) + "Id"] = nullptr;
    fields[std::string(provider) + "Email"] = nullptr;
  }
  auto identities = db.prepare("SELECT provider, email FROM provider_identities WHERE user_id = ?1");
  identities.bind_all(user_id);
  while (identities.step()) {
    // The stand-in provider names its accounts by their address, which serves as the identity's id.
    fields[identities.text(0) + "Id"] = identities.text(1);
    fields[identities.text(0) + "Email"] = identities.text(1);
  }
  return fields;
}

// Being an administrator outranks any permission template. "Member" covers both having no template
// and having one whose row cannot be found.
std::string role_of(Connection& db, const OrganisationAccess& organisation) {
  if (organisation.is_admin) return "Administrator";
  if (!organisation.template_id) return "Member";
  auto name = db.prepare("SELECT name FROM permission_templates WHERE id = ?1");
  name.bind_all(*organisation.template_id);
  return name.step() ? name.text(0) : "Member";
}

json organisation_item(const OrganisationAccess& organisation) {
  return {{"id", organisation.id}, {"name", organisation.name}, {"logoUrl", storage_url(organisation.logo_key)}};
}

void profile_page(Request& request) {
  auto& db = request.db();
  const auto& context = request.user();
  auto user = user_json(context);
  user.update(provider_fields(db, context.user.id));
  // Only whether a password exists leaves the database, not its hash. An account without one is
  // reported as false.
  auto password = db.prepare("SELECT password_hash IS NOT NULL FROM users WHERE id = ?1");
  password.bind_all(context.user.id);
  user["hasPassword"] = password.step() && password.integer(0) != 0;
  // There may be no active organisation, so the pointer is tested before its id is compared below.
  const auto* active = context.active_organisation();
  json memberships = json::array();
  json available = json::array();
  for (const auto& organisation : context.organisations) {
    // The context can list organisations the user is not a member of; these appear in neither
    // list.
    if (!organisation.is_member) continue;
    memberships.push_back({{"organisationId", organisation.id},
                           {"organisation", organisation_item(organisation)},
                           {"role", role_of(db, organisation)},
                           {"isAdmin", organisation.is_admin},
                           {"isActive", active != nullptr && active->id == organisation.id}});
    available.push_back(organisation_item(organisation));
  }
  reply_success(request.response(),
                {{"user", user}, {"userOrganisations", memberships}, {"availableOrganisations", available}});
}

// The form's rules, in the form's own words (the page checks them too; this is the one that counts).
void save_profile(Request& request) {
  // Values are trimmed before they are measured, so spaces cannot make up a minimum length.
  // form_error throws, so the first rule broken is the one reported and nothing is saved.
  const auto body = request.json();
  const auto first_name = trimmed(body.require_string("firstName", 200));
  const auto last_name = trimmed(body.require_string("lastName", 200));
  if (first_name.size() < 2) form_error("firstName", "First name must be at least 2 characters.");
  if (first_name.size() > 30) form_error("firstName", "First name must not be longer than 30 characters");
  if (last_name.size() < 2) form_error("lastName", "Last name must be at least 2 characters.");
  if (last_name.size() > 30) form_error("lastName", "Last name must not be longer than 30 characters");
  // The limit given to the reader is looser than the form's own, so a title of 150 characters gets
  // the message for its field. A missing title is treated as an empty one.
  const auto job_title = trimmed(body.optional_string("jobTitle", 1000).value_or(""));
  if (job_title.size() > 100) form_error("jobTitle", "Job title must not be longer than 100 characters");
  const auto phone = trimmed(body.optional_string("phoneNumber", 1000).value_or(""));
  // Empty is allowed because the number is optional; otherwise it must have 10 to 15 characters,
  // counting spaces and signs.
  if (!phone.empty() && phone.size() < 10) form_error("phoneNumber", "Phone number must be at least 10 characters.");
  if (phone.size() > 15) form_error("phoneNumber", "Phone number must not be longer than 15 characters");
  std::optional<std::string> date_of_birth;
  // The reader's own error does not name the form field, so it is replaced by one that does.
  try {
    date_of_birth = body.optional_date("dateOfBirth");
  } catch (const HttpError&) {
    form_error("dateOfBirth", "Please select a valid date.");
  }
  // Optional texts are stored as NULL rather than as empty strings.
  auto none_if_empty = [](const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
  };
  // The whole form is written on each save, so leaving out jobTitle or phoneNumber clears what was
  // stored before.
  request.db()
      .prepare(
          "UPDATE users SET first_name = ?1, last_name = ?2, job_title = ?3, phone_number = ?4, "
          "date_of_birth = ?5 WHERE id = ?6")
      .bind_all(first_name, last_name, none_if_empty(job_title), none_if_empty(phone), date_of_birth,
                request.user().user.id)
      .run();
  reply_success(request.response(), {{"message", "Profile updated successfully"}});
}

// ---- e-mail address ----

constexpr std::int64_t kCodeCoolDownSeconds = 60;

// Stores a code together with the new address and sends it there; users.email stays as it is until
// confirm_email_change accepts the code. Both addresses are normalised before they are compared,
// so another spelling of the current one is refused too.
void request_email_change(Request& request) {
  auto& exchange = request.exchange;
  const auto& user = request.user().user;
  const auto email = normalise_email(request.json().require_string("email", 320));
  if (!is_valid_email(email)) form_error("email", "Invalid email address");
  if (email == normalise_email(user.email)) form_error("email", "This is already your email address");
  auto& db = request.db();
  Transaction transaction(db);
  // Refuses early, before a message goes out. The answer can change before the code is entered, so
  // confirm_email_change asks again.
  auto taken = db.prepare("SELECT 1 FROM users WHERE email = ?1 AND id <> ?2");
  taken.bind_all(email, user.id);
  if (taken.step()) throw HttpError(409, "An account with this email already exists");
  // A code is for the address it went to: while the last one is fresh (and stays the one to use) another
  // address has to wait, or a code sent to one address could confirm another.
  auto pending = db.prepare("SELECT new_email, sent_at FROM email_change_codes WHERE user_id = ?1");
  pending.bind_all(user.id);
  if (pending.step() && pending.text(0) != email) {
    // With a code sent at 1000 and a request for another address at 1045, the wait is 15 seconds.
    // This cool-down must match the one in send_code: if it were shorter, a request could get past
    // here, have no code sent and still be answered with success.
    const auto wait = pending.integer(1) + kCodeCoolDownSeconds - system_now();
    if (wait > 0) throw_too_many_attempts(wait);
  }
  // A false result means a fresh code is already waiting for this same address, so new_email is
  // correct as it stands. Code and address are written in one transaction, so neither is committed
  // without the other.
  if (send_code(exchange, kEmailChangeCodes, user.id, email)) {
    db.prepare("UPDATE email_change_codes SET new_email = ?1 WHERE user_id = ?2").bind_all(email, user.id).run();
  }
  transaction.commit();
  reply_success(exchange.response, {{"message", "OTP sent to your new email address"}});
}

// Missing and wrong codes get the same answer; only expiry is told apart, because the user can act
// on it by asking for a new code. Accepted must not be passed in, as it would be answered as an
// invalid code.
[[noreturn]] void refuse_code(CodeCheck checked) {
  if (checked == CodeCheck::Expired) throw HttpError(400, "OTP has expired. Please request a new one.");
  throw HttpError(400, "Invalid OTP");
}

// Second half of the change. The address is sent again with the code and must equal the one kept
// by request_email_change, so a code confirms only the address it was sent to.
void confirm_email_change(Request& request) {
  const auto& user = request.user().user;
  const auto body = request.json();
  const auto email = normalise_email(body.require_string("email", 320));
  const auto code = body.require_string("otp", 16);
  if (!is_code_shape(code)) form_error("otp", "Invalid OTP");
  auto& db = request.db();
  Transaction transaction(db);
  auto pending = db.prepare("SELECT new_email FROM email_change_codes WHERE user_id = ?1");
  pending.bind_all(user.id);
  // Checked before the code is looked at, so a different address uses up no attempt.
  if (!pending.step() || pending.text(0) != email) throw HttpError(400, "Invalid OTP");
  const auto checked = check_code(db, kEmailChangeCodes, user.id, code);
  // refuse_code throws, and leaving without a commit would undo what check_code wrote: the spent
  // attempt, the budget count or the removal of an expired code. The commit therefore has to come
  // first.
  if (checked != CodeCheck::Accepted) {
    transaction.commit();
    refuse_code(checked);
  }
  // Someone may have taken the address since the code was sent. Throwing here leaves the
  // transaction uncommitted, so the removal of the accepted code is not kept either.
  auto taken = db.prepare("SELECT 1 FROM users WHERE email = ?1 AND id <> ?2");
  taken.bind_all(email, user.id);
  if (taken.step()) throw HttpError(409, "An account with this email already exists");
  // The code proved the new address is the user's.
  db.prepare(
        "UPDATE users SET email = ?1, email_verified_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?2")
      .bind_all(email, user.id)
      .run();
  transaction.commit();
  reply_success(request.response(), {{"message", "Email changed successfully"}});
}

// ---- password ----

void request_password_change(Request& request) {
  // The code goes to the address on record, not to one from the request. The result of send_code
  // is not needed: when a code went out less than a minute ago, that one still works and the
  // answer is the same.
  const auto& user = request.user().user;
  auto& db = request.db();
  Transaction transaction(db);
  send_code(request.exchange, kEmailCodes, user.id, user.email);
  transaction.commit();
  reply_success(request.response(), {{"message", "OTP sent to your email address"}});
}

// The cheap checks on the password and the code's shape come first, then the hash, and the
// transaction last. A malformed request therefore costs neither an attempt nor a hash.
void confirm_password_change(Request& request) {
  auto& exchange = request.exchange;
  const auto& user = request.user().user;
  const auto body = request.json();
  const auto password = body.require_string("password", kMaxPasswordLength);
  const auto code = body.require_string("otp", 16);
  // Only the first broken rule is shown, although all of them are collected.
  if (const auto failures = password_rule_failures(password); !failures.empty())
    form_error("password", failures.front());
  if (!is_code_shape(code)) form_error("otp", "Invalid OTP");
  // Hashed before the write lock is taken: the hash takes a noticeable time.
  const auto hash = exchange.state.passwords.hash(password);
  if (!hash) throw std::runtime_error("password hashing failed");

  auto& db = request.db();
  Transaction transaction(db);
  // These codes share their table with address verification, so a verification code that is still
  // waiting is accepted here as well.
  const auto checked = check_code(db, kEmailCodes, user.id, code);
  if (checked != CodeCheck::Accepted) {
    // Keeps the attempt that check_code has just counted, since the next call throws.
    transaction.commit();
    refuse_code(checked);
  }
  db.prepare("UPDATE users SET password_hash = ?1 WHERE id = ?2").bind_all(*hash, user.id).run();
  // The new password ends what the old one could still use, except the session that changed it.
  const auto current = session_token_of(exchange.request);
  // Sessions are stored by the hash of their token, so the token from the cookie is hashed before
  // it is compared.
  db.prepare("DELETE FROM sessions WHERE user_id = ?1 AND token_hash <> ?2")
      .bind_all(user.id, current ? SessionStore::hash_token(*current) : std::string())
      .run();
  // Open reset links are marked as used, while unused provider tokens are deleted. Being in the
  // same transaction as the new hash, they end at the moment the password changes.
  db.prepare("UPDATE password_reset_tokens SET used_at = ?1 WHERE user_id = ?2 AND used_at IS NULL")
      .bind_all(system_now(), user.id)
      .run();
  db.prepare("DELETE FROM provider_tokens WHERE user_id = ?1 AND used_at IS NULL").bind_all(user.id).run();
  transaction.commit();
  reply_success(exchange.response, {{"message", "Password changed successfully"}});
}

// ---- organisations ----

void own_organisations(Request& request) {
  // Starts as an array so that a user without memberships gets [] rather than null.
  json organisations = json::array();
  for (const auto& organisation : request.user().organisations) {
    if (organisation.is_member) organisations.push_back(organisation_item(organisation));
  }
  reply_success(request.response(), {{"organisations", organisations}});
}

// Only the signed-in user's own primary organisation, and only one the user belongs to.
void change_primary_organisation(Request& request) {
  // The user id in the path has to be the caller's own; it selects nothing, as the update goes by
  // the signed-in user. Membership is settled before the write.
  const auto& context = request.user();
  if (request.param("userId") != context.user.id)
    throw HttpError(403, "You can only change your own organisation");
  const auto organisation_id = request.json().require_string("organisationId", 64);
  const auto& organisation = require_org_member(context, organisation_id);
  request.db()
      .prepare("UPDATE users SET active_organisation_id = ?1 WHERE id = ?2")
      .bind_all(organisation.id, context.user.id)
      .run();
  reply_success(request.response(), {{"message", "Organisation updated successfully"},
                                     {"organisationId", organisation.id},
                                     {"organisationName", organisation.name}});
}

// HttpError 409 when the user is the only administrator of an organisation that has other members: it would
// be left with nobody able to run it.
void require_not_last_administrator(Connection& db, const std::string& user_id,
                                    const std::optional<std::string>& organisation_id, const std::string& action) {
  // A null ?2 widens the search to all of the user's organisations, as deletion needs. An
  // organisation matches when the user is an administrator, no other administrator exists and
  // someone else is a member. A sole member may therefore go, and so may one of two
  // administrators. Only the first match by name is reported.
  auto rows = db.prepare(
      "SELECT o.name FROM organisation_members m JOIN organisations o ON o.id = m.organisation_id "
      "WHERE m.user_id = ?1 AND m.is_admin = 1 AND (?2 IS NULL OR m.organisation_id = ?2) "
      "  AND NOT EXISTS (SELECT 1 FROM organisation_members a WHERE a.organisation_id = m.organisation_id "
      "                  AND a.is_admin = 1 AND a.user_id <> ?1) "
      "  AND EXISTS (SELECT 1 FROM organisation_members p WHERE p.organisation_id = m.organisation_id "
      "              AND p.user_id <> ?1) "
      "ORDER BY o.name LIMIT 1");
  rows.bind_all(user_id, organisation_id);
  if (rows.step()) {
    // The action completes the sentence, so callers pass words such as "leave" or "delete your
    // account".
    throw HttpError(409, "You are the only administrator of " + rows.text(0) +
                             ". Make another member an administrator before you " + action + ".");
  }
}

// Leaving takes the user out of the organisation and out of its projects in one step. The primary
// organisation is refused, so active_organisation_id is not left pointing at an organisation the
// user has just left.
void leave_organisation(Request& request) {
  const auto& context = request.user();
  const auto organisation_id = request.json().require_string("organisationId", 64);
  const auto& organisation = require_org_member(context, organisation_id);
  if (context.user.active_organisation_id == organisation.id) {
    throw HttpError(409, "You cannot leave your primary organisation. Please change your primary organisation first.");
  }
  auto& db = request.db();
  Transaction transaction(db);
  // Asked inside the transaction that deletes the membership, so the answer still holds when the
  // row goes.
  require_not_last_administrator(db, context.user.id, organisation.id, "leave");
  // Project memberships are rows of their own and are found through the organisation's projects.
  // Those in other organisations' projects stay.
  db.prepare(
        "DELETE FROM project_members WHERE user_id = ?1 AND project_id IN "
        "(SELECT id FROM projects WHERE organisation_id = ?2)")
      .bind_all(context.user.id, organisation.id)
      .run();
  db.prepare("DELETE FROM organisation_members WHERE user_id = ?1 AND organisation_id = ?2")
      .bind_all(context.user.id, organisation.id)
      .run();
  transaction.commit();
  reply_success(request.response(), {{"message", "Successfully left organisation"}});
}

// ---- deleting the account ----

// The user confirms by typing the address exactly as it is stored; the page checks the same.
void delete_account(Request& request) {
  // The database part is committed first and the files are deleted afterwards, because a deleted
  // file cannot be brought back by a rollback.
  auto& exchange = request.exchange;
  const auto& user = request.user().user;
  const auto typed = request.json().require_string("email", 320);
  // The typed text is neither trimmed nor normalised, so a difference in case or a trailing space
  // is refused.
  if (typed != user.email) throw HttpError(400, "Email does not match. Please type your exact email address to confirm.");
  auto& db = request.db();
  std::vector<std::string> own_files;
  {
    // The inner block ends the transaction before any file is removed; only own_files outlives it.
    Transaction transaction(db);
    require_not_last_administrator(db, user.id, std::nullopt, "delete your account");
    // The keys have to be collected before the user is deleted, and are needed again after the
    // commit. A null organisation_id marks the files that are the person's own.
    auto files = db.prepare("SELECT key FROM stored_objects WHERE uploader_id = ?1 AND organisation_id IS NULL");
    files.bind_all(user.id);
    while (files.step()) own_files.push_back(files.text(0));
    for (const auto& key : own_files) forget_stored_object(db, key);
    // Tables that refer to users with ON DELETE CASCADE, such as email_change_codes, are not
    // cleared by hand here.
    db.prepare("DELETE FROM users WHERE id = ?1").bind_all(user.id).run();
    transaction.commit();
  }
  // The person's own files go with the account; files of organisations and projects stay with them.
  for (const auto& key : own_files) {
    // The account is already gone at this point, so a file that cannot be removed is logged, the
    // others are still tried and the request succeeds.
    if (auto removed = exchange.state.objects.remove(key); !removed)
      log_line("account_settings", "could not delete a file of a deleted account: " + removed.error().message);
  }
  // Makes the browser drop its cookie, which belongs to an account that no longer exists.
  exchange.response.set_header("Set-Cookie", expired_session_cookie());
  reply_success(exchange.response, {{"message", "Account deleted successfully"}});
}

// The two changes that need a code have a pair of paths each: the plain one sends the code, the
// one ending in /verify checks it and makes the change.
void declare_routes(RouteTable& routes) {
  routes.add({.method = "GET", .path = "/api/settings/account/profile", .handler = profile_page});
  routes.add({.method = "POST", .path = "/api/settings/profile", .writes = true, .handler = save_profile});
  routes.add({.method = "POST", .path = "/api/auth/change-email", .writes = true, .handler = request_email_change});
  routes.add({.method = "POST", .path = "/api/auth/change-email/verify", .writes = true,
              .handler = confirm_email_change});
  routes.add({.method = "POST", .path = "/api/auth/change-password", .writes = true,
              .handler = request_password_change});
  routes.add({.method = "POST", .path = "/api/auth/change-password/verify", .writes = true,
              .handler = confirm_password_change});
  routes.add({.method = "GET", .path = "/api/organisations", .handler = own_organisations});
  routes.add({.method = "PATCH", .path = "/api/users/{userId}/organisation", .writes = true,
              .handler = change_primary_organisation});
  routes.add({.method = "POST", .path = "/api/settings/profile/organisation/leave", .writes = true,
              .handler = leave_organisation});
  routes.add({.method = "DELETE", .path = "/api/settings/account/delete", .writes = true, .handler = delete_account});
}

// Built during program start; it hands the table and the routes above to the program.
const ModuleRegistration registered{{.name = "account_settings",
                                     .migrations = {std::begin(kMigrations), std::end(kMigrations)},
                                     .routes = declare_routes}};

}  // namespace
}  // namespace mavoli::service::tools::account_settings
