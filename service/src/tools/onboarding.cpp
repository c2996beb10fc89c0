// The first-run profile: the onboarding page's load and save, the user's join requests, and the profile
// photo.

#include <algorithm>

#include "core/content_types.hpp"
#include "core/http_error.hpp"
#include "core/image_types.hpp"
#include "core/json_reply.hpp"
#include "core/log_line.hpp"
#include "core/random_values.hpp"
#include "core/request_context.hpp"
#include "core/module.hpp"
#include "core/stored_objects.hpp"
#include "tools/account_flow.hpp"
#include "tools/identity_json.hpp"

namespace mavoli::service::tools::onboarding {
namespace {

using nlohmann::json;

// Handed to the body reader for first name, last name and job title in save_profile, so it bounds
// the text as sent, spaces included; the lower bound of 2 is checked there after trimming.
constexpr std::size_t kMaxNameLength = 100;
// One picture of at most 5 MiB.
const FormLimits kAvatarForm{.max_file_bytes = 5 * 1024 * 1024, .max_files = 1, .max_field_bytes = 256, .max_fields = 4};

// Cuts spaces, tabs and line ends from both ends and keeps those inside. "  Ann " has its first
// other character at 2 and its last at 4, so 4 - 2 + 1 = 3 characters are kept. Empty or blank
// text leaves at the first check, so the second search always finds something.
std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return "";
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// Answers in one of two shapes: only `redirectTo` when the page is not to be shown, otherwise the
// values that fill the form. The caller has to look for `redirectTo` first.
void onboarding_layout(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  auto& db = exchange.db();
  // Both columns are IS NOT NULL tests, so they come back as 0 or 1 and never as null. No row
  // means the user is gone, which is answered as not signed in.
  auto state =
      db.prepare("SELECT email_verified_at IS NOT NULL, onboarded_at IS NOT NULL FROM users WHERE id = ?1");
  state.bind_all(context.user.id);
  if (!state.step()) throw HttpError(401, "Not signed in");
  // An unverified address comes first; a finished onboarding is not shown again.
  if (state.integer(0) == 0 || state.integer(1) != 0) {
    reply_success(exchange.response, {{"redirectTo", destination_after_sign_in(db, context.user.id)}});
    return;
  }
  const auto& user = context.user;
  // Null when the user has no active organisation; each use below tests it and sends null for the
  // id and the name.
  const auto* active = context.active_organisation();
  reply_success(exchange.response,
                {{"user",
                  {{"firstName", optional_json(user.first_name)},
                   {"lastName", optional_json(user.last_name)},
                   {"jobTitle", optional_json(user.job_title)},
                   {"phoneNumber", optional_json(user.phone_number)},
                   {"avatarUrl", storage_url(user.avatar_key)},
                   {"organisationId", active != nullptr ? json(active->id) : json(nullptr)}}},
                 {"organisationName", active != nullptr ? json(active->name) : json(nullptr)},
                 {"preferredPlan", nullptr}});
}

// Serves both a save on the way and the final one: `complete` decides whether the onboarding also
// counts as finished. Nothing is written until every field has been read and checked.
void save_profile(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  const auto body = exchange.json();
  const auto first_name = trimmed(body.require_string("firstName", kMaxNameLength));
  const auto last_name = trimmed(body.require_string("lastName", kMaxNameLength));
  if (first_name.size() < 2) form_error("firstName", "Must be at least 2 characters");
  if (last_name.size() < 2) form_error("lastName", "Must be at least 2 characters");
  // Both are written on every save, so one that is missing from the body is stored as null instead
  // of keeping its old value.
  const auto job_title = body.optional_string("jobTitle", kMaxNameLength);
  const auto phone_number = body.optional_string("phoneNumber", 40);
  const bool complete = body.require_bool("complete");
  // `onboarded_at` is set once: the first save with `complete` true stamps the current time, a
  // later one keeps that time through COALESCE, and a save with `complete` false leaves the column
  // as it is, null or not. Once it is set, onboarding_layout answers with a redirect.
  exchange.db()
      .prepare(
          "UPDATE users SET first_name = ?1, last_name = ?2, job_title = ?3, phone_number = ?4, "
          "onboarded_at = CASE WHEN ?5 THEN COALESCE(onboarded_at, strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) "
          "ELSE onboarded_at END WHERE id = ?6")
      .bind_all(first_name, last_name, job_title, phone_number, complete, context.user.id)
      .run();
  reply_success(exchange.response);
}

// The user's own requests to join, newest first. There is no filter on the status, so revoked and
// decided requests are listed too; `reviewedAt` is null for a request without a decision time.
void user_applications(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  json applications = json::array();
  auto rows = exchange.db().prepare(
      "SELECT a.id, a.organisation_id, o.name, a.status, a.message, a.created_at, a.decided_at "
      "FROM organisation_applications a JOIN organisations o ON o.id = a.organisation_id "
      "WHERE a.user_id = ?1 ORDER BY a.created_at DESC");
  rows.bind_all(context.user.id);
  while (rows.step()) {
    applications.push_back({{"id", rows.text(0)},
                            {"organisationId", rows.text(1)},
                            {"organisationName", rows.text(2)},
                            {"status", rows.text(3)},
                            {"message", optional_json(rows.optional_text(4))},
                            {"createdAt", rows.text(5)},
                            {"reviewedAt", optional_json(rows.optional_text(6))}});
  }
  reply_success(exchange.response, {{"applications", applications}});
}

// Deletes the record first, then the file. A file that cannot be removed is only logged, because
// by then the request has done its work and the user no longer needs the old picture.
void forget_avatar(Exchange& exchange, const std::string& key) {
  forget_stored_object(exchange.db(), key);
  if (auto removed = exchange.state.objects.remove(key); !removed) {
    log_line("onboarding", "could not delete a replaced avatar: " + removed.error().message);
  }
}

// Points the user at `key` (or at none) and deletes the picture it replaces.
void replace_avatar(Exchange& exchange, const std::string& user_id, const std::optional<std::string>& key) {
  // The old key is read in the same transaction that overwrites it, since afterwards nothing in
  // the user's row names the old picture.
  auto& db = exchange.db();
  std::optional<std::string> previous;
  {
    Transaction transaction(db);
    auto current = db.prepare("SELECT avatar_key FROM users WHERE id = ?1");
    current.bind_all(user_id);
    if (current.step()) previous = current.optional_text(0);
    db.prepare("UPDATE users SET avatar_key = ?1 WHERE id = ?2").bind_all(key, user_id).run();
    transaction.commit();
  }
  // Runs after the commit, so a failed update leaves the old picture in place. Without a previous
  // avatar there is nothing to delete, and an unchanged key is left alone so that the picture in
  // use survives.
  if (previous && previous != key) forget_avatar(exchange, *previous);
}

// Checks the picture, stores it with its record, and only then points the user at it, so the
// user's row does not name a key before its file is there.
void upload_avatar(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  auto* part = request.form().file("file");
  if (!part) throw HttpError(400, "No file uploaded", "Send the picture as the form field \"file\"");
  if (part->upload.size() == 0) throw HttpError(400, "The uploaded file is empty");
  // The kind of picture is taken from the received bytes, not from the name or type the client
  // sent. The result also supplies the key's ending and the recorded content type.
  const auto extension = sniffed_image_file_extension(part->upload.path());
  if (!extension) throw HttpError(400, "Only PNG, JPEG and WebP pictures are accepted");

  // Each picture gets a key of its own, so an address never shows an older picture from a cache, and the
  // replaced one is deleted.
  const auto key = "users/" + context.user.id + "/avatar-" + random_hex(8) + "." + std::string(*extension);
  auto& db = exchange.db();
  // No organisation and no project: the file belongs to the user and lies under users/<their id>/.
  // The content type is looked up through a made-up name, "avatar.png" for the extension "png".
  const StoredObject object{key,         std::nullopt, std::nullopt, context.user.id, part->upload.size(),
                            std::string(content_type_for("avatar." + std::string(*extension)))};
  // An avatar is held to the same storage limit as other files. The old picture is still stored at
  // this moment, as it is deleted only after the switch.
  store_received_object(db, exchange.state.objects, object, part->upload, exchange.state.storage_limit_bytes);
  try {
    replace_avatar(exchange, context.user.id, key);
  } catch (...) {
    forget_avatar(exchange, key);
    throw;
  }
  reply_success(exchange.response, {{"avatarUrl", storage_url(key)}});
}

// A removed picture is deleted, not only unlinked: its address must stop showing it.
void remove_avatar(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  replace_avatar(exchange, context.user.id, std::nullopt);
  reply_success(exchange.response, {{"avatarUrl", nullptr}});
}

// request.form() in upload_avatar depends on the `form` limits declared with its route; the other
// handlers here take JSON or no body.
void declare_routes(RouteTable& routes) {
  routes.add({.method = "GET", .path = "/api/onboarding/layout", .handler = onboarding_layout});
  routes.add({.method = "POST", .path = "/api/onboarding/profile", .writes = true, .handler = save_profile});
  routes.add({.method = "GET", .path = "/api/user/applications", .handler = user_applications});
  routes.add({.method = "POST",
              .path = "/api/settings/account/profile/avatar",
              .writes = true,
              .form = kAvatarForm,
              .handler = upload_avatar});
  routes.add({.method = "DELETE", .path = "/api/settings/account/profile/avatar", .writes = true,
              .handler = remove_avatar});
}

const ModuleRegistration registered{{.name = "onboarding", .routes = declare_routes}};

}  // namespace

}  // namespace mavoli::service::tools::onboarding
