// The signed-in user's preferences: language, the e-mail subscriptions, and one switch per notification
// event. The time zone is kept by the sign-in flows (auth), the theme by the program itself.

#include <algorithm>
#include <array>

#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/module.hpp"
#include "core/request_context.hpp"

namespace mavoli::service::tools::account_preferences {
namespace {

using nlohmann::json;

// The column defaults are what a user gets when a first save creates the row. They have to agree
// with the defaults in preferences_page, which answers for users without a row; otherwise saving
// the language alone would change the e-mail switches shown.
void create_preference_tables(Connection& db) {
  db.exec(R"sql(
CREATE TABLE account_preferences (
  user_id TEXT PRIMARY KEY REFERENCES users (id) ON DELETE CASCADE,
  language TEXT NOT NULL DEFAULT 'English',
  transactional_emails INTEGER NOT NULL DEFAULT 1 CHECK (transactional_emails IN (0, 1)),
  marketing_emails INTEGER NOT NULL DEFAULT 0 CHECK (marketing_emails IN (0, 1)),
  newsletter_emails INTEGER NOT NULL DEFAULT 0 CHECK (newsletter_emails IN (0, 1)),
  security_emails INTEGER NOT NULL DEFAULT 1 CHECK (security_emails IN (0, 1)),
  product_updates INTEGER NOT NULL DEFAULT 0 CHECK (product_updates IN (0, 1))
);

-- Only the switches a user has changed; an event without a row is on.
CREATE TABLE notification_preferences (
  user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  group_key TEXT NOT NULL,
  event_key TEXT NOT NULL,
  enabled INTEGER NOT NULL CHECK (enabled IN (0, 1)),
  PRIMARY KEY (user_id, group_key, event_key)
);
)sql");
}

const Migration kMigrations[] = {{1, "account_preferences", create_preference_tables}};

// The accepted values for a saved language. "English" must stay among them, being both the column
// default and the answer for users who have saved nothing.
const std::vector<std::string_view> kLanguages = {"English", "French",  "German", "Spanish", "Portuguese",
                                                  "Russian", "Japanese", "Korean", "Chinese"};

// The body field and its column; the column names come from this table only.
struct Switch {
  const char* field;
  const char* column;
};
// The order is significant: entry i is read from result column i + 1 in preferences_page and
// matched with defaults[i]. A new switch needs its place in all three, and a column in the table.
constexpr std::array<Switch, 5> kCommunication = {{{"transactionalEmails", "transactional_emails"},
                                                   {"marketingEmails", "marketing_emails"},
                                                   {"newsletterEmails", "newsletter_emails"},
                                                   {"securityEmails", "security_emails"},
                                                   {"productUpdates", "product_updates"}}};

// A user keeps at most this many changed notification switches (the catalogue has about a hundred).
constexpr std::int64_t kMaxNotificationRows = 400;

// Makes sure the UPDATE that follows finds a row; without one it would change nothing and still
// report success. An existing row keeps its values.
void ensure_row(Connection& db, const std::string& user_id) {
  db.prepare("INSERT OR IGNORE INTO account_preferences (user_id) VALUES (?1)").bind_all(user_id).run();
}

// Reading creates no row. The LEFT JOIN still returns the user when nothing has been saved, with
// nulls in the preference columns, so a missing result means the user itself is gone.
void preferences_page(Request& request) {
  auto& db = request.db();
  const auto& user = request.user().user;
  auto row = db.prepare(
      "SELECT p.language, p.transactional_emails, p.marketing_emails, p.newsletter_emails, p.security_emails, "
      "p.product_updates, u.timezone FROM users u LEFT JOIN account_preferences p ON p.user_id = u.id "
      "WHERE u.id = ?1");
  row.bind_all(user.id);
  if (!row.step()) throw HttpError(401, "Not signed in");
  // The language column is NOT NULL, so a null here can only come from the join finding no
  // preferences row.
  const bool stored = !row.is_null(0);
  const bool defaults[] = {true, false, false, true, false};
  json communication;
  // Column 0 is the language, which shifts the switches by one: securityEmails is entry 3 and is
  // read from column 4.
  for (std::size_t i = 0; i < kCommunication.size(); ++i) {
    communication[kCommunication[i].field] =
        stored ? row.integer(static_cast<int>(i) + 1) != 0 : defaults[i];
  }
  reply_success(request.response(), {{"language", stored ? row.text(0) : "English"},
                                     {"timezone", row.is_null(6) ? json(nullptr) : json(row.text(6))},
                                     {"communication", communication}});
}

// The language is checked before the transaction opens, so an unknown one is refused without
// touching the database.
void save_language(Request& request) {
  const auto language = request.json().require_enum("language", kLanguages);
  auto& db = request.db();
  const auto& user_id = request.user().user.id;
  Transaction transaction(db);
  ensure_row(db, user_id);
  db.prepare("UPDATE account_preferences SET language = ?1 WHERE user_id = ?2").bind_all(language, user_id).run();
  transaction.commit();
  reply_success(request.response());
}

// The form is saved as a whole: all the switches must be present. They are read before the
// transaction starts, so one missing or malformed field leaves the stored values as they were.
void save_communication(Request& request) {
  const auto body = request.json();
  std::array<bool, kCommunication.size()> values{};
  for (std::size_t i = 0; i < kCommunication.size(); ++i) values[i] = body.require_bool(kCommunication[i].field);
  auto& db = request.db();
  const auto& user_id = request.user().user.id;
  Transaction transaction(db);
  ensure_row(db, user_id);
  // A column name cannot be a bound parameter, so it is joined into the statement from
  // kCommunication; the value is bound. The shared transaction keeps a half-saved set from being
  // seen.
  for (std::size_t i = 0; i < kCommunication.size(); ++i) {
    db.prepare(std::string("UPDATE account_preferences SET ") + kCommunication[i].column +
               " = ?1 WHERE user_id = ?2")
        .bind_all(values[i], user_id)
        .run();
  }
  transaction.commit();
  reply_success(request.response());
}

// Group and event keys are words of letters ("siteDiary", "issueRaised").
bool is_key(std::string_view key) {
  // "siteDiary" passes; "site_diary", "diary2" and the empty key do not. Only ASCII letters are
  // allowed, whatever the locale.
  return !key.empty() && key.size() <= 40 &&
         std::all_of(key.begin(), key.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

void notification_preferences(Request& request) {
  auto rows = request.db().prepare(
      "SELECT group_key, event_key, enabled FROM notification_preferences WHERE user_id = ?1 "
      "ORDER BY group_key, event_key");
  rows.bind_all(request.user().user.id);
  // Starts as an object so that a user who has changed nothing gets {} rather than null. Events
  // that are absent from the answer are on.
  json preferences = json::object();
  while (rows.step()) preferences[rows.text(0)][rows.text(1)] = rows.integer(2) != 0;
  reply_success(request.response(), {{"preferences", preferences}});
}

// One switch at a time: {"<group>": {"<event>": true|false}}.
void change_notification_preference(Request& request) {
  // Kept as a local copy because group, event and value below are references into it.
  const auto body = request.json().json();
  // The sizes are tested from the outside in, and || stops at the first failure, so begin() is not
  // dereferenced on an empty body or group.
  if (body.size() != 1 || !body.begin().value().is_object() || body.begin().value().size() != 1)
    throw HttpError(400, "Send one group holding one event");
  const auto& group = body.begin().key();
  const auto& event = body.begin().value().begin().key();
  const auto& value = body.begin().value().begin().value();
  if (!is_key(group) || !is_key(event)) throw HttpError(400, "Unknown notification event");
  if (!value.is_boolean()) throw HttpError(400, "The setting must be true or false");
  auto& db = request.db();
  const auto& user_id = request.user().user.id;
  Transaction transaction(db);
  // The switch being changed is left out of the count. A user with 400 rows can still flip one of
  // them, since 399 others are counted, but cannot add a new one.
  auto count = db.prepare(
      "SELECT COUNT(*) FROM notification_preferences WHERE user_id = ?1 AND NOT (group_key = ?2 AND event_key = ?3)");
  count.bind_all(user_id, group, event);
  if (count.step() && count.integer(0) >= kMaxNotificationRows) throw HttpError(400, "Too many notification settings");
  db.prepare(
        "INSERT INTO notification_preferences (user_id, group_key, event_key, enabled) VALUES (?1, ?2, ?3, ?4) "
        "ON CONFLICT (user_id, group_key, event_key) DO UPDATE SET enabled = excluded.enabled")
      .bind_all(user_id, group, event, value.get<bool>())
      .run();
  transaction.commit();
  reply_success(request.response());
}

// Reading and changing the notification switches share one path and are told apart by the method.
void declare_routes(RouteTable& routes) {
  routes.add({.method = "GET", .path = "/api/settings/account/preferences", .handler = preferences_page});
  routes.add({.method = "POST", .path = "/api/settings/preferences/language", .writes = true,
              .handler = save_language});
  routes.add({.method = "POST", .path = "/api/settings/preferences/communication", .writes = true,
              .handler = save_communication});
  routes.add({.method = "GET", .path = "/api/settings/preferences/notification-preferences",
              .handler = notification_preferences});
  routes.add({.method = "PATCH", .path = "/api/settings/preferences/notification-preferences", .writes = true,
              .handler = change_notification_preference});
}

// Nothing else here uses kMigrations or declare_routes: this object, built during program start,
// is what passes them on.
const ModuleRegistration registered{{.name = "account_preferences",
                                     .migrations = {std::begin(kMigrations), std::end(kMigrations)},
                                     .routes = declare_routes}};

}  // namespace
}  // namespace mavoli::service::tools::account_preferences
