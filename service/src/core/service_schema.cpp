// The service's numbered schema steps. A released step is never edited: add a new one.

#include <array>

#include "migrations.hpp"
#include "permission_catalogue.hpp"
#include "security_schema.hpp"

namespace mavoli::service {
namespace {

constexpr std::string_view kIdentitySchema = R"sql(
CREATE TABLE organisations (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  business_number TEXT,
  account_type TEXT NOT NULL CHECK (account_type IN ('host', 'guest')),
  discipline TEXT,
  mail_prefix TEXT CHECK (mail_prefix IS NULL OR length(mail_prefix) <= 8),
  description TEXT,
  logo_key TEXT,
  photo_key TEXT,
  is_demo INTEGER NOT NULL DEFAULT 0 CHECK (is_demo IN (0, 1)),
  demo_expires_at TEXT,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);

CREATE TABLE users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  password_hash TEXT,
  first_name TEXT,
  last_name TEXT,
  job_title TEXT,
  phone_number TEXT,
  date_of_birth TEXT,
  avatar_key TEXT,
  timezone TEXT,
  active_organisation_id TEXT REFERENCES organisations (id) ON DELETE SET NULL,
  email_verified_at TEXT,
  is_superuser INTEGER NOT NULL DEFAULT 0 CHECK (is_superuser IN (0, 1)),
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);

CREATE TABLE projects (
  id TEXT PRIMARY KEY,
  organisation_id TEXT NOT NULL REFERENCES organisations (id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  project_code TEXT,
  description TEXT,
  project_value TEXT,
  project_currency TEXT NOT NULL DEFAULT 'AUD',
  start_date TEXT,
  end_date TEXT,
  logo_key TEXT,
  photo_key TEXT,
  archived_at TEXT,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  CHECK (start_date IS NULL OR end_date IS NULL OR end_date >= start_date)
);
CREATE INDEX projects_by_organisation ON projects (organisation_id);

CREATE TABLE permissions (
  id TEXT PRIMARY KEY,
  scope TEXT NOT NULL CHECK (scope IN ('organisation', 'project')),
  name TEXT NOT NULL,
  category TEXT NOT NULL,
  tool_key TEXT NOT NULL,
  UNIQUE (scope, name)
);

CREATE TABLE permission_templates (
  id TEXT PRIMARY KEY,
  organisation_id TEXT NOT NULL REFERENCES organisations (id) ON DELETE CASCADE,
  project_id TEXT REFERENCES projects (id) ON DELETE CASCADE,
  scope TEXT NOT NULL CHECK (scope IN ('organisation', 'project')),
  name TEXT NOT NULL,
  description TEXT,
  icon TEXT NOT NULL DEFAULT 'Users',
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  CHECK (scope = 'project' OR project_id IS NULL)
);
CREATE INDEX permission_templates_by_organisation ON permission_templates (organisation_id);

CREATE TABLE permission_template_grants (
  template_id TEXT NOT NULL REFERENCES permission_templates (id) ON DELETE CASCADE,
  permission_id TEXT NOT NULL REFERENCES permissions (id) ON DELETE CASCADE,
  PRIMARY KEY (template_id, permission_id)
);

CREATE TABLE organisation_members (
  id TEXT PRIMARY KEY,
  organisation_id TEXT NOT NULL REFERENCES organisations (id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  permission_template_id TEXT REFERENCES permission_templates (id) ON DELETE SET NULL,
  is_admin INTEGER NOT NULL DEFAULT 0 CHECK (is_admin IN (0, 1)),
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  UNIQUE (organisation_id, user_id)
);
CREATE INDEX organisation_members_by_user ON organisation_members (user_id);

CREATE TABLE project_members (
  id TEXT PRIMARY KEY,
  project_id TEXT NOT NULL REFERENCES projects (id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  permission_template_id TEXT REFERENCES permission_templates (id) ON DELETE SET NULL,
  is_admin INTEGER NOT NULL DEFAULT 0 CHECK (is_admin IN (0, 1)),
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  UNIQUE (project_id, user_id)
);
CREATE INDEX project_members_by_user ON project_members (user_id);

-- People in an organisation's directory; user_id stays NULL for someone without an account.
CREATE TABLE people (
  id TEXT PRIMARY KEY,
  organisation_id TEXT NOT NULL REFERENCES organisations (id) ON DELETE CASCADE,
  user_id TEXT REFERENCES users (id) ON DELETE SET NULL,
  first_name TEXT NOT NULL,
  last_name TEXT NOT NULL,
  email TEXT,
  phone_number TEXT,
  job_title TEXT,
  trade TEXT,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE INDEX people_by_organisation ON people (organisation_id);

-- Only a hash of each session token is kept, so a copy of the database does not sign anyone in.
CREATE TABLE sessions (
  id INTEGER PRIMARY KEY,
  token_hash TEXT NOT NULL UNIQUE,
  user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE INDEX sessions_by_user ON sessions (user_id);

CREATE TABLE outbox (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  channel TEXT NOT NULL CHECK (channel IN ('email', 'sms')),
  "to" TEXT NOT NULL,
  subject TEXT NOT NULL DEFAULT '',
  body TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE INDEX outbox_by_recipient ON outbox ("to");

CREATE TABLE record_sequences (
  project_id TEXT NOT NULL REFERENCES projects (id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  last_value INTEGER NOT NULL,
  PRIMARY KEY (project_id, kind)
);
)sql";

// Runs the script above as a single batch. It has to come first, because the later steps insert
// into permissions, alter users, or refer to organisations, projects and users. A template with
// scope 'organisation' must leave project_id NULL, whereas a 'project' template may either name a
// project or leave it NULL and belong to the organisation as a whole.
void create_identity_schema(Connection& connection) {
  // The statements have no IF NOT EXISTS, so running this on a database that already has these
  // tables fails at the first CREATE TABLE instead of passing silently.
  connection.exec(kIdentitySchema);
}

// Copies the compiled-in catalogue into the permissions table, which permission_template_grants
// refers to by id. It inserts whatever permission_catalogue() returns at the moment it runs, so a
// permission added to the catalogue later does not appear in a database that is already past this
// step; that takes a further step. The inserts are plain, so an id or a (scope, name) pair that is
// already present makes the step fail.
void fill_permission_catalogue(Connection& connection) {
  // Prepared once and reused for each row, so SQLite parses the INSERT a single time.
  auto insert = connection.prepare(
      "INSERT INTO permissions (id, scope, name, category, tool_key) VALUES (?1, ?2, ?3, ?4, ?5)");
  for (const auto& permission : permission_catalogue()) {
    // SQLite refuses new bindings on a statement that has been run and not reset, so this must
    // come before bind_all. On the first pass there is nothing to undo.
    insert.reset();
    // The id is computed from scope and key together, so one key may be used in both scopes as
    // long as permission_id keeps the two apart. The bare key lands in the name column, which is
    // unique only within its scope. scope_word has to yield exactly 'organisation' or 'project',
    // or the table's CHECK rejects the row.
    insert
        .bind_all(permission_id(permission.scope, permission.key), scope_word(permission.scope),
                  permission.key, permission.category, permission.tool_key)
        .run();
  }
}

// One-time secrets of the sign-in flows: e-mail codes, password-reset links and provider hand-over tokens.
// Only hashes are stored, so a copy of the database cannot be used to take over an account.
constexpr std::string_view kSignInSecretsSchema = R"sql(
CREATE TABLE email_codes (
  user_id TEXT PRIMARY KEY REFERENCES users (id) ON DELETE CASCADE,
  code_hash TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  attempts_left INTEGER NOT NULL
);

CREATE TABLE password_reset_tokens (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL,
  used_at INTEGER
);
CREATE INDEX password_reset_tokens_by_user ON password_reset_tokens (user_id);

CREATE TABLE provider_tokens (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  provider TEXT NOT NULL CHECK (provider IN ('google', 'microsoft', 'apple')),
  return_to TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  used_at INTEGER
);

-- The provider identities a user has signed in with (shown back as remembered accounts).
CREATE TABLE provider_identities (
  user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  provider TEXT NOT NULL CHECK (provider IN ('google', 'microsoft', 'apple')),
  email TEXT NOT NULL,
  name TEXT,
  PRIMARY KEY (user_id, provider)
);

-- Requests to join an organisation; decided by an administrator of that organisation.
CREATE TABLE organisation_applications (
  id TEXT PRIMARY KEY,
  organisation_id TEXT NOT NULL REFERENCES organisations (id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  status TEXT NOT NULL CHECK (status IN ('pending', 'approved', 'rejected', 'revoked')),
  message TEXT,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  decided_at TEXT
);
CREATE INDEX organisation_applications_by_user ON organisation_applications (user_id);
CREATE INDEX organisation_applications_by_organisation ON organisation_applications (organisation_id);

CREATE TABLE favourites (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  url TEXT NOT NULL,
  description TEXT,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE INDEX favourites_by_user ON favourites (user_id);

-- Set when the user finishes onboarding, so the page is not offered again.
ALTER TABLE users ADD COLUMN onboarded_at TEXT;
)sql";

// Step 3. email_codes is keyed by user, so a user has at most one code at a time and issuing
// another means replacing the row. Reset and provider tokens are keyed by their hash instead, so
// one user can have several outstanding, each with its own used_at. provider_identities holds one
// row per user and provider, so a second Google address for the same user has to overwrite the
// first. organisation_applications has no such limit: an old rejected request can stand beside a
// new pending one.
void create_sign_in_secrets_schema(Connection& connection) {
  // The script ends by altering users, so step 1 must already have run. Existing users get NULL in
  // onboarded_at, which counts as not yet onboarded.
  connection.exec(kSignInSecretsSchema);
}

// What the organisation and project settings pages keep beside the identity records: the main office and the
// site address, the overview's report widgets and setup card, the user dashboard's preferences, the
// organisation's report definitions, the tools' template lists and how projects switch them on, and the
// test-mode payment methods, promotion codes and billing choices of new host organisations.
constexpr std::string_view kSettingsSchema = R"sql(
CREATE TABLE organisation_offices (
  organisation_id TEXT PRIMARY KEY REFERENCES organisations (id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  street_address_1 TEXT,
  street_address_2 TEXT,
  city TEXT,
  state TEXT,
  postal_code TEXT,
  country TEXT,
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);

CREATE TABLE project_addresses (
  project_id TEXT PRIMARY KEY REFERENCES projects (id) ON DELETE CASCADE,
  street_address_1 TEXT,
  street_address_2 TEXT,
  city TEXT,
  state TEXT,
  postal_code TEXT,
  country TEXT,
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);

-- widget_layout is the JSON list of report widgets as last saved (already checked).
CREATE TABLE organisation_dashboards (
  organisation_id TEXT PRIMARY KEY REFERENCES organisations (id) ON DELETE CASCADE,
  widget_layout TEXT,
  setup_dismissed_at TEXT
);

CREATE TABLE user_dashboard_preferences (
  user_id TEXT PRIMARY KEY REFERENCES users (id) ON DELETE CASCADE,
  dismissed_profile_card INTEGER NOT NULL DEFAULT 0 CHECK (dismissed_profile_card IN (0, 1))
);

-- sections is a JSON list of {id, title, mode, columns}.
CREATE TABLE organisation_reports (
  id TEXT PRIMARY KEY,
  organisation_id TEXT NOT NULL REFERENCES organisations (id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  description TEXT,
  sections TEXT NOT NULL DEFAULT '[]',
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE INDEX organisation_reports_by_organisation ON organisation_reports (organisation_id);

-- One row of a tool's configurable list ("mail_types", "document_statuses", ...). Organisation entries have
-- no project; a project's own entries name it.
CREATE TABLE tool_template_entries (
  id TEXT PRIMARY KEY,
  organisation_id TEXT NOT NULL REFERENCES organisations (id) ON DELETE CASCADE,
  project_id TEXT REFERENCES projects (id) ON DELETE CASCADE,
  list TEXT NOT NULL,
  name TEXT NOT NULL,
  description TEXT,
  style TEXT,
  prefix TEXT CHECK (prefix IS NULL OR length(prefix) <= 8),
  position INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE INDEX tool_template_entries_by_owner ON tool_template_entries (organisation_id, project_id, list);

-- The organisation entries a project has switched on.
CREATE TABLE project_template_activations (
  project_id TEXT NOT NULL REFERENCES projects (id) ON DELETE CASCADE,
  entry_id TEXT NOT NULL REFERENCES tool_template_entries (id) ON DELETE CASCADE,
  PRIMARY KEY (project_id, entry_id)
);

-- A card entered in the test-mode card form: never its number or security code, only what identifies it to
-- its holder. It belongs to the user who entered it until an organisation is created with it.
CREATE TABLE test_payment_methods (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  organisation_id TEXT UNIQUE REFERENCES organisations (id) ON DELETE CASCADE,
  cardholder_name TEXT NOT NULL,
  brand TEXT NOT NULL,
  last4 TEXT NOT NULL CHECK (length(last4) = 4 AND last4 NOT GLOB '*[^0-9]*'),
  exp_month INTEGER NOT NULL CHECK (exp_month BETWEEN 1 AND 12),
  exp_year INTEGER NOT NULL,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE INDEX test_payment_methods_by_user ON test_payment_methods (user_id);

CREATE TABLE promotion_codes (
  code TEXT PRIMARY KEY COLLATE NOCASE,
  description TEXT NOT NULL,
  expires_at TEXT
);

CREATE TABLE organisation_billing (
  organisation_id TEXT PRIMARY KEY REFERENCES organisations (id) ON DELETE CASCADE,
  billing_currency TEXT NOT NULL,
  promo_code TEXT
);
)sql";

// Step 4. The organisation_id of a test card is UNIQUE but may be NULL, and SQLite treats NULLs as
// distinct: a user can have several unattached cards, while an organisation has at most one. The
// last4 CHECK accepts '4242', rejects '424' by length and rejects '42a2' because the GLOB finds a
// non-digit. Activations prove only that the project and the entry exist; that both belong to the
// same organisation is up to the code writing the row. Entry positions may repeat, so a stable
// listing needs a second sort key.
void create_settings_schema(Connection& connection) {
  // JSON columns such as widget_layout and sections are plain TEXT to SQLite, which accepts
  // malformed JSON here, so checking has to happen before the write.
  connection.exec(kSettingsSchema);
}

// What the project-record kit and the status transitions keep for every tool: numbering of organisation
// registers, and one history row per status change.
constexpr std::string_view kRecordKitSchema = R"sql(
CREATE TABLE organisation_record_sequences (
  organisation_id TEXT NOT NULL REFERENCES organisations (id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  last_value INTEGER NOT NULL,
  PRIMARY KEY (organisation_id, kind)
);

CREATE TABLE status_history (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  kind TEXT NOT NULL,
  record_id TEXT NOT NULL,
  action TEXT NOT NULL,
  from_status TEXT NOT NULL,
  to_status TEXT NOT NULL,
  user_id TEXT REFERENCES users (id) ON DELETE SET NULL,
  comment TEXT,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE INDEX status_history_by_record ON status_history (kind, record_id);
)sql";

// Step 5. The new counters mirror record_sequences from step 1 but are keyed by organisation, one
// row per register kind. status_history.record_id has no foreign key, since the table it points
// into depends on kind; deleting a record therefore leaves its history behind. Deleting a user
// keeps the row and clears user_id. Statuses carry no CHECK, so a new kind or status needs no
// schema change. The growing id orders two changes stamped with the same millisecond.
void create_record_kit_schema(Connection& connection) {
  connection.exec(kRecordKitSchema);
}

// Listed in the order the steps depend on each other: 2 fills a table made by 1, 3 alters users,
// and 4 and 5 refer to tables from 1. A new step goes at the end with the next number, 7. The
// array's size is deduced from the entries, so there is no count to update.
const std::array kMigrations = {
    Migration{1, "identity, sessions, outbox and numbering", create_identity_schema},
    Migration{2, "permission catalogue", fill_permission_catalogue},
    Migration{3, "sign-in secrets, join requests and favourites", create_sign_in_secrets_schema},
    Migration{4, "organisation and project settings, dashboards, tool templates and test-mode billing",
              create_settings_schema},
    Migration{5, "organisation numbering and status history", create_record_kit_schema},
    Migration{6, "sign-in limits and stored-file records", create_security_schema},
};

}  // namespace

// Returns a view of the static array without running anything. Nothing is copied, and the span
// stays valid for the life of the program.
std::span<const Migration> service_migrations() {
  return kMigrations;
}

}  // namespace mavoli::service
