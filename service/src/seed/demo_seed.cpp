/*
 * Loads the demonstration accounts from a JSON text into the database in one transaction. Entries
 * in the JSON refer to each other by short keys; as each row is inserted its key is mapped to the
 * real id, and later lists resolve their references through those maps. This fixes the order:
 * organisations, projects, permission templates and users come before the memberships and people
 * that point to them. Helpers throw on malformed entries, and seed_demo_data turns the exception
 * into an error status without committing.
 */
#include "seed/demo_seed.hpp"

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>

#include "core/permission_catalogue.hpp"
#include "core/random_values.hpp"
#include "seed/demo_directory.hpp"
#include "seed/demo_tool_settings.hpp"

namespace mavoli::service {
namespace {

using nlohmann::json;

// Seed data is ours, so a mistake in it is a bug to report loudly rather than a request to refuse.
class SeedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a required field. A missing field and one of another type give the same error, while an
// empty string is accepted.
std::string text(const json& object, const char* field) {
  const auto it = object.find(field);
  if (it == object.end() || !it->is_string())
    throw SeedError(std::string("seed entry lacks text field ") + field);
  return it->get<std::string>();
}

// A missing field and an explicit null both mean no value, which is stored as NULL. Any other type
// than text is an error, so a number written without quotes is not silently dropped.
std::optional<std::string> optional_text(const json& object, const char* field) {
  const auto it = object.find(field);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw SeedError(std::string("seed field ") + field + " must be text");
  return it->get<std::string>();
}

// Resolves a seed key to its id. The reference points into the map and is valid as long as that
// entry exists; the last argument just words the error.
const std::string& lookup(const std::map<std::string, std::string>& ids, const std::string& key,
                          const char* what) {
  const auto it = ids.find(key);
  if (it == ids.end()) throw SeedError(std::string("seed refers to an unknown ") + what + " \"" + key + "\"");
  return it->second;
}

// "all", {"allExcept": [...]} or a list of permission keys; every named key must exist in the scope.
std::set<std::string> permissions_of(const json& rule, PermissionScope scope) {
  std::set<std::string> known;
  for (const auto& permission : permission_catalogue()) {
    // Keys are collected for the one scope, so a project permission named in an organisation
    // template is rejected as unknown.
    if (permission.scope == scope) known.emplace(permission.key);
  }
  const auto checked = [&](const json& list) {
    std::set<std::string> keys;
    for (const auto& key : list) {
      if (!key.is_string() || !known.contains(key.get<std::string>())) {
        throw SeedError("seed names an unknown " + std::string(scope_word(scope)) + " permission " +
                        key.dump());
      }
      // A set, so a key listed twice leads to one grant.
      keys.insert(key.get<std::string>());
    }
    return keys;
  };
  if (rule == "all") return known;
  if (rule.is_array()) return checked(rule);
  if (rule.is_object() && rule.contains("allExcept")) {
    auto result = known;
    // The exceptions are checked too: a misspelt one would otherwise remove nothing and leave the
    // template with a permission it was meant to lack. From known keys a, b and c, an exception
    // list of b leaves a and c.
    for (const auto& key : checked(rule.at("allExcept"))) result.erase(key);
    return result;
  }
  throw SeedError("seed permissions must be \"all\", a list or {\"allExcept\": [...]}");
}

// Matches the exact lower-case words, which are also what is stored in the template's scope
// column.
PermissionScope scope_of(const std::string& word) {
  if (word == "organisation") return PermissionScope::Organisation;
  if (word == "project") return PermissionScope::Project;
  throw SeedError("seed template scope must be organisation or project, not " + word);
}

}  // namespace

// Looks at organisations and users alone; rows in other tables do not count. The sum is zero only
// when both tables are empty.
bool database_is_empty(Connection& connection) {
  auto statement =
      connection.prepare("SELECT (SELECT count(*) FROM organisations) + (SELECT count(*) FROM users)");
  statement.step();
  return statement.integer(0) == 0;
}

Status seed_demo_data(Connection& connection, const PasswordHasher& passwords, std::string_view password,
                      std::string_view seed_json) {
  // The last argument turns off parse exceptions. This line is outside the try block, so bad JSON
  // has to show as a discarded value, tested next.
  const json seed = json::parse(seed_json, nullptr, false);
  if (seed.is_discarded() || !seed.is_object()) return Error{"the demonstration data is not a JSON object"};

  try {
    Transaction transaction(connection);
    // Seed key to database id, one map for each kind, so an organisation and a project may use the
    // same key.
    std::map<std::string, std::string> organisations, projects, templates, users;
    // A list absent from the seed reads as empty, so every section is optional. The empty array is
    // static because the function returns a reference that must outlive the call.
    const auto entries = [&](const char* list) -> const json& {
      static const json empty = json::array();
      const auto it = seed.find(list);
      return it == seed.end() ? empty : *it;
    };

    auto insert_organisation = connection.prepare(
        "INSERT INTO organisations (id, name, business_number, account_type, discipline, mail_prefix, "
        "description) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    for (const auto& entry : entries("organisations")) {
      // The seed may fix an id, for records that need the same one on each load; otherwise a
      // random one is made.
      const auto id = optional_text(entry, "id").value_or(random_uuid());
      // The statement is prepared once and used for each entry, so it must be reset before new
      // values are bound.
      insert_organisation.reset();
      insert_organisation
          .bind_all(id, text(entry, "name"), optional_text(entry, "businessNumber"),
                    text(entry, "accountType"), optional_text(entry, "discipline"),
                    optional_text(entry, "mailPrefix"), optional_text(entry, "description"))
          .run();
      organisations[text(entry, "key")] = id;
    }

    auto insert_project = connection.prepare(
        "INSERT INTO projects (id, organisation_id, name, project_code, description, project_value, "
        "project_currency, start_date, end_date, archived_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
        "?10)");
    // An entry without an archive date is a live project, and seed_demo_mail picks its project
    // from among those.
    for (const auto& entry : entries("projects")) {
      const auto id = optional_text(entry, "id").value_or(random_uuid());
      insert_project.reset();
      insert_project
          .bind_all(id, lookup(organisations, text(entry, "organisation"), "organisation"),
                    text(entry, "name"), optional_text(entry, "projectCode"),
                    optional_text(entry, "description"), optional_text(entry, "projectValue"),
                    optional_text(entry, "projectCurrency").value_or("AUD"),
                    optional_text(entry, "projectStartDate"), optional_text(entry, "projectEndDate"),
                    optional_text(entry, "archivedAt"))
          .run();
      projects[text(entry, "key")] = id;
    }

    auto insert_template = connection.prepare(
        "INSERT INTO permission_templates (id, organisation_id, project_id, scope, name, description, icon) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    auto insert_grant = connection.prepare(
        "INSERT INTO permission_template_grants (template_id, permission_id) VALUES (?1, ?2)");
    for (const auto& entry : entries("permissionTemplates")) {
      const auto id = random_uuid();
      const auto scope_text = text(entry, "scope");
      // Converting the word first means an invalid scope throws before the raw text is inserted.
      const auto scope = scope_of(scope_text);
      // Stays empty for a template that is not tied to one project.
      std::optional<std::string> project_id;
      if (const auto project_key = optional_text(entry, "project"))
        project_id = lookup(projects, *project_key, "project");
      insert_template.reset();
      insert_template
          .bind_all(id, lookup(organisations, text(entry, "organisation"), "organisation"), project_id,
                    scope_text, text(entry, "name"), optional_text(entry, "description"),
                    optional_text(entry, "icon").value_or("Users"))
          .run();
      // The template row is inserted first, then one grant row for each key the rule expands to.
      for (const auto& key : permissions_of(entry.at("permissions"), scope)) {
        insert_grant.reset();
        insert_grant.bind_all(id, permission_id(scope, key)).run();
      }
      templates[text(entry, "key")] = id;
    }

    // Both time stamps are set to the moment of loading, so the accounts start out verified and
    // onboarded.
    auto insert_user = connection.prepare(
        "INSERT INTO users (id, email, password_hash, first_name, last_name, job_title, phone_number, "
        "active_organisation_id, email_verified_at, onboarded_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), "
        "strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))");
    for (const auto& entry : entries("users")) {
      const auto id = optional_text(entry, "id").value_or(random_uuid());
      const auto hash = passwords.hash(password);
      // Returning here leaves the function before the commit, like an exception would.
      if (!hash) return Error{"cannot hash the demonstration password"};
      std::optional<std::string> active;
      if (const auto key = optional_text(entry, "activeOrganisation"))
        active = lookup(organisations, *key, "organisation");
      insert_user.reset();
      insert_user
          .bind_all(id, text(entry, "email"), *hash, optional_text(entry, "firstName"),
                    optional_text(entry, "lastName"), optional_text(entry, "jobTitle"),
                    optional_text(entry, "phoneNumber"), active)
          .run();
      users[text(entry, "key")] = id;
    }

    // Serves both membership tables, which differ in their name and one column. The last parameter
    // does two jobs: it is the JSON field that names the target and the word used in the error.
    const auto insert_members = [&](const char* list, const char* table, const char* target_field,
                                    const std::map<std::string, std::string>& targets, const char* what) {
      auto insert =
          connection.prepare(std::string("INSERT INTO ") + table + " (id, " + target_field +
                             ", user_id, permission_template_id, is_admin) VALUES (?1, ?2, ?3, ?4, ?5)");
      for (const auto& entry : entries(list)) {
        std::optional<std::string> template_id;
        if (const auto key = optional_text(entry, "template"))
          template_id = lookup(templates, *key, "template");
        insert.reset();
        // A member without isAdmin is not an administrator, and one without a template gets NULL.
        insert
            .bind_all(random_uuid(), lookup(targets, text(entry, what), what),
                      lookup(users, text(entry, "user"), "user"), template_id, entry.value("isAdmin", false))
            .run();
      }
    };
    insert_members("organisationMembers", "organisation_members", "organisation_id", organisations,
                   "organisation");
    insert_members("projectMembers", "project_members", "project_id", projects, "project");

    auto insert_person = connection.prepare(
        "INSERT INTO people (id, organisation_id, user_id, first_name, last_name, email, phone_number, "
        "job_title, "
        "trade) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    // A directory person need not have an account, so the user is optional, but unlike in the
    // users list both names are required.
    for (const auto& entry : entries("people")) {
      std::optional<std::string> user_id;
      if (const auto key = optional_text(entry, "user")) user_id = lookup(users, *key, "user");
      insert_person.reset();
      insert_person
          .bind_all(optional_text(entry, "id").value_or(random_uuid()),
                    lookup(organisations, text(entry, "organisation"), "organisation"), user_id,
                    text(entry, "firstName"), text(entry, "lastName"), optional_text(entry, "email"),
                    optional_text(entry, "phoneNumber"), optional_text(entry, "jobTitle"),
                    optional_text(entry, "trade"))
          .run();
    }

    // Codes the test-mode billing accepts on the host plan's payment step.
    auto insert_code =
        connection.prepare("INSERT INTO promotion_codes (code, description, expires_at) VALUES (?1, ?2, ?3)");
    for (const auto& entry : entries("promotionCodes")) {
      insert_code.reset();
      insert_code.bind_all(text(entry, "code"), text(entry, "description"), optional_text(entry, "expiresAt"))
          .run();
    }

    // All four maps have the same type, so a swapped order would compile and give wrong ids. These
    // two calls come before the commit, so an exception from either also prevents the rest from
    // being committed.
    seed_demo_directory(connection, {organisations, projects, templates, users});
    seed_demo_tool_settings(connection);

    transaction.commit();
  } catch (const std::exception& error) {
    return Error{std::string("demonstration data not loaded: ") + error.what()};
  }
  return done();
}

}  // namespace mavoli::service
