/*
 * Holds one SQL script that extends an existing database, and the function that runs it. The
 * script needs the tables email_codes, users, organisations and projects. It can succeed only once
 * on a database, because ALTER TABLE and the plain CREATE TABLE statements fail when their column
 * or table is already there.
 */
#include "security_schema.hpp"

namespace mavoli::service {
namespace {

// Codes already in email_codes get sent_at 0. The copies run in the order organisations, projects,
// users, and key is the primary key, so INSERT OR IGNORE keeps the first row for a key used twice:
// one that is both an organisation's logo and a user's avatar stays the organisation's row, with
// no uploader.
constexpr std::string_view kSecuritySchema = R"sql(
ALTER TABLE email_codes ADD COLUMN sent_at INTEGER NOT NULL DEFAULT 0;

-- Wrong e-mail codes an account has tried in its current window; a new code does not reset it.
CREATE TABLE verification_budgets (
  user_id TEXT PRIMARY KEY REFERENCES users (id) ON DELETE CASCADE,
  failures INTEGER NOT NULL,
  window_started_at INTEGER NOT NULL
);

-- One row per file in the object store. organisation_id is where the bytes count (with project_id, the
-- project's organisation); without one, the file is the uploader's own.
CREATE TABLE stored_objects (
  key TEXT PRIMARY KEY,
  organisation_id TEXT REFERENCES organisations (id) ON DELETE CASCADE,
  project_id TEXT REFERENCES projects (id) ON DELETE CASCADE,
  uploader_id TEXT REFERENCES users (id) ON DELETE SET NULL,
  size INTEGER NOT NULL CHECK (size >= 0),
  content_type TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  CHECK (project_id IS NULL OR organisation_id IS NOT NULL)
);
CREATE INDEX stored_objects_by_organisation ON stored_objects (organisation_id);
CREATE INDEX stored_objects_by_uploader ON stored_objects (uploader_id);

-- Pictures stored before files had records (sizes unknown: counted as 0).
INSERT OR IGNORE INTO stored_objects (key, organisation_id, size, content_type)
  SELECT logo_key, id, 0, 'application/octet-stream' FROM organisations WHERE logo_key IS NOT NULL
  UNION ALL
  SELECT photo_key, id, 0, 'application/octet-stream' FROM organisations WHERE photo_key IS NOT NULL;
INSERT OR IGNORE INTO stored_objects (key, organisation_id, project_id, size, content_type)
  SELECT logo_key, organisation_id, id, 0, 'application/octet-stream' FROM projects WHERE logo_key IS NOT NULL
  UNION ALL
  SELECT photo_key, organisation_id, id, 0, 'application/octet-stream' FROM projects WHERE photo_key IS NOT NULL;
INSERT OR IGNORE INTO stored_objects (key, uploader_id, size, content_type)
  SELECT avatar_key, id, 0, 'application/octet-stream' FROM users WHERE avatar_key IS NOT NULL;
)sql";

}  // namespace

// The script has no BEGIN or COMMIT, so undoing its earlier statements after a failure depends on
// a transaction held by the caller.
void create_security_schema(Connection& connection) {
  connection.exec(kSecuritySchema);
}

}  // namespace mavoli::service
