/*
 * Fills the demonstration database with staff, their memberships, distribution groups and saved
 * table views, from tables written in the code. seed_demo_directory walks crews() organisation by
 * organisation: each person gets a user row, then an organisation membership, and those on the
 * tower also get a project membership and, where one is given, an induction state. One index
 * running across the crews feeds the phone numbers and joining dates, so these come out the same
 * at each seeding, while the row ids are random. The groups follow the people because they are
 * filled by a query over the project members. Text keys become ids through key_of, which throws on
 * a key it cannot find.
 */
#include "seed/demo_directory.hpp"

#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/random_values.hpp"

namespace mavoli::service {
namespace {

using nlohmann::json;

// One organisation's staff: who they are, what they do, and how they take part in the tower project.
struct Staff {
  // mailbox() builds the address from the first and last name, so two people of the same name in
  // one crew would get the same address.
  const char* first_name;
  const char* last_name;
  const char* job_title;
  const char* project_template;  // template key on the tower, or nullptr when not on it
  // Read only for people with a project_template; a state beside a null template has no effect,
  // because the loop moves on before reaching it.
  const char* induction;         // induction state on the tower, or nullptr for none yet
};

struct Crew {
  // Looked up in DemoSeedIds::organisations through key_of, so a key that is not in the map ends
  // the whole seeding with an exception.
  const char* organisation;           // organisation key
  // Forms the part of each address after the @. Two of the distribution groups select their
  // members by this same text, so a change here needs the same change in their LIKE patterns.
  const char* email_domain;
  const char* organisation_template;  // template key for the members, or nullptr
  std::vector<Staff> staff;
};

// The order of the table matters: a person's place in it, counted from 1 across the crews, decides
// their phone number and joining dates. Adding someone in the middle shifts those values for
// everybody after them, while adding at the very end leaves the others as they were.
const std::vector<Crew>& crews() {
  static const std::vector<Crew> all = {
      {"harbourside",
       "harbourside.example",
       "harbourside-staff",
       {
           {"Emma", "Clarke", "Site Manager", "harbourside-site-manager", "inducted"},
           {"Oliver", "Bennett", "Contracts Administrator", "harbourside-site-manager", "inducted"},
           {"Charlotte", "Hughes", "Estimator", nullptr, nullptr},
           {"Noah", "Fraser", "Project Engineer", "harbourside-site-manager", "inducted"},
           {"Amelia", "Walsh", "WHS Coordinator", "harbourside-site-manager", "inducted"},
           {"William", "Tran", "Foreman", "harbourside-site-supervisor", "inducted"},
           {"Isla", "Patel", "Cadet Engineer", "harbourside-site-supervisor", "awaiting_induction"},
           {"Jack", "Morrison", "Carpenter", "harbourside-site-supervisor", "inducted"},
           {"Mia", "Robertson", "Document Controller", "harbourside-site-manager", "inducted"},
           {"Thomas", "Kelly", "Labourer", "harbourside-subcontractor", "pre_approved"},
           {"Grace", "Campbell", "Quantity Surveyor", nullptr, nullptr},
           {"Henry", "Sullivan", "Senior Project Manager", nullptr, nullptr},
           {"Zoe", "Anderson", "Design Manager", "harbourside-site-manager", "inducted"},
           {"Lucas", "Papadopoulos", "Leading Hand", "harbourside-site-supervisor", "inducted"},
           {"Ruby", "Ferguson", "Accounts Payable Officer", nullptr, nullptr},
           {"Ethan", "Baker", "Scaffolder", "harbourside-subcontractor", "test_failed"},
           {"Chloe", "Russo", "Site Administrator", "harbourside-site-manager", "inducted"},
           {"James", "Wilson", "Crane Coordinator", "harbourside-site-supervisor", "awaiting_approval"},
           {"Sophie", "Lambert", "Procurement Officer", nullptr, nullptr},
           {"Samuel", "Ahmed", "Building Services Manager", "harbourside-site-manager", "inducted"},
           {"Harper", "Doyle", "Graduate Engineer", "harbourside-site-supervisor", "awaiting_induction"},
           {"Max", "Nakamura", "Formworker", "harbourside-subcontractor", "inducted"},
           {"Ella", "McKenzie", "HR Advisor", nullptr, nullptr},
           {"Leo", "Castillo", "Plant Operator", "harbourside-subcontractor", "rejected"},
           {"Olivia", "Grant", "Commercial Manager", nullptr, nullptr},
           {"Archie", "Hoang", "Concreter", "harbourside-subcontractor", "inducted"},
           {"Lily", "O'Brien", "Environmental Officer", "harbourside-site-manager", "pre_approved"},
           {"Cooper", "Singh", "Site Engineer", "harbourside-site-supervisor", "inducted"},
       }},
      {"southern-cross",
       "southerncross-electrical.example",
       nullptr,
       {
           {"Ben", "Kowalczyk", "Electrical Supervisor", "harbourside-subcontractor", "inducted"},
           {"Hannah", "Reid", "Estimator", nullptr, nullptr},
           {"Ryan", "Costa", "Electrician", "harbourside-subcontractor", "inducted"},
           {"Tayla", "Murphy", "Electrician", "harbourside-subcontractor", "inducted"},
           {"Josh", "Le", "Electrical Apprentice", "harbourside-subcontractor", "awaiting_induction"},
           {"Aisha", "Rahman", "Data Technician", "harbourside-subcontractor", "inducted"},
           {"Connor", "Bell", "Fire Services Technician", "harbourside-subcontractor", "pre_approved"},
           {"Megan", "Hall", "Project Coordinator", "harbourside-subcontractor", "inducted"},
           {"Dylan", "Brooks", "Cable Jointer", "harbourside-subcontractor", "inducted"},
           {"Sienna", "Ward", "Office Manager", nullptr, nullptr},
           {"Tyler", "Jovanovic", "Electrician", "harbourside-subcontractor", "invalidated"},
           {"Jasmine", "Chen", "Electrical Engineer", "harbourside-subcontractor", "inducted"},
           {"Kai", "Watson", "Electrical Apprentice", "harbourside-subcontractor", "awaiting_approval"},
           {"Brooke", "Stewart", "Safety Officer", "harbourside-subcontractor", "inducted"},
           {"Nathan", "Vu", "Security Systems Installer", nullptr, nullptr},
           {"Paige", "Harrison", "Accounts Officer", nullptr, nullptr},
           {"Liam", "Gallagher", "Electrician", "harbourside-subcontractor", "deactivated"},
           {"Eliza", "Mercer", "Contracts Manager", nullptr, nullptr},
           {"Riley", "Park", "Lighting Technician", "harbourside-subcontractor", "inducted"},
           {"Toby", "Nguyen", "Electrical Apprentice", "harbourside-subcontractor", "test_failed"},
           {"Maddison", "Cole", "Estimator", nullptr, nullptr},
           {"Xavier", "Lopez", "Switchboard Builder", nullptr, nullptr},
       }},
      {"kestrel",
       "kestrel-structural.example",
       nullptr,
       {
           {"Alexander", "Grey", "Principal Engineer", "harbourside-design-consultant", "inducted"},
           {"Isabella", "Martin", "Structural Engineer", "harbourside-design-consultant", "inducted"},
           {"Daniel", "Osei", "Graduate Structural Engineer", "harbourside-design-consultant", "pre_approved"},
           {"Matilda", "Young", "Senior Drafter", "harbourside-design-consultant", "inducted"},
           {"Hamish", "Scott", "Civil Engineer", nullptr, nullptr},
           {"Evie", "Thompson", "Drafter", "harbourside-design-consultant", "awaiting_induction"},
           {"Sebastian", "Ivanov", "Geotechnical Engineer", nullptr, nullptr},
           {"Freya", "Lindqvist", "Project Administrator", nullptr, nullptr},
           {"Angus", "MacLeod", "Associate Director", "harbourside-design-consultant", "inducted"},
           {"Layla", "Haddad", "Structural Engineer", "harbourside-design-consultant", "inducted"},
           {"Patrick", "Dunn", "Façade Engineer", nullptr, nullptr},
           {"Imogen", "Price", "BIM Coordinator", "harbourside-design-consultant", "inducted"},
           {"Felix", "Schmidt", "Senior Structural Engineer", nullptr, nullptr},
           {"Willow", "Ross", "Graduate Drafter", nullptr, nullptr},
           {"Oscar", "Kim", "Structural Engineer", "harbourside-design-consultant", "awaiting_approval"},
           {"Ava", "Fitzgerald", "Office Coordinator", nullptr, nullptr},
           {"Hugo", "Ramos", "Inspection Engineer", "harbourside-design-consultant", "inducted"},
           {"Clara", "Novak", "Bridge Engineer", nullptr, nullptr},
           {"George", "Adeyemi", "Senior Drafter", nullptr, nullptr},
           {"Penelope", "Wright", "Technical Director", nullptr, nullptr},
       }},
  };
  return all;
}

// Returns a reference into the map, which is valid for as long as the map is. Throwing on a
// missing key makes a typing mistake in the tables stop the seed, rather than put an empty id into
// a row.
const std::string& key_of(const std::map<std::string, std::string>& ids, const std::string& key) {
  const auto it = ids.find(key);
  if (it == ids.end()) throw std::runtime_error("demonstration directory refers to an unknown key " + key);
  return it->second;
}

// "emma.clarke" from "Emma" and "Clarke", letters only, lower case.
std::string mailbox(const std::string& first, const std::string& last) {
  std::string out;
  for (const auto& part : {first, last}) {
    // The dot goes in only once something has been written, so it separates the two names and
    // cannot lead the result.
    if (!out.empty()) out += '.';
    for (const unsigned char c : part) {
      // Keeps ASCII letters alone: "O'Brien" becomes "obrien". The loop variable is unsigned
      // because std::isalpha is undefined for negative values, which the bytes of accented letters
      // can be where char is signed.
      if (std::isalpha(c) && c < 0x80) out += static_cast<char>(std::tolower(c));
    }
  }
  return out;
}

// Joining dates spread over two and a half years, so "Joined" sorts and filters meaningfully.
std::string joined_at(std::size_t index) {
  // The factor 37 scatters neighbours and the remainder keeps the offset from 0 to 899 days. Index
  // 1 gives 37 days, which is 8 July 2023; index 25 gives 925 % 900 = 25 days, which is 26 June
  // 2023.
  const int days = static_cast<int>((index * 37) % 900);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%d", days);
  // The result is a piece of SQL, not a date: callers splice it into the statement text, since a
  // bound parameter would be stored as the literal words instead of being evaluated.
  return std::string("strftime('%Y-%m-%dT%H:%M:%fZ', '2023-06-01', '+") + stamp + " days')";
}

}  // namespace

void seed_demo_directory(Connection& connection, const DemoSeedIds& ids) {
  const auto tower = key_of(ids.projects, "macquarie-park");
  auto insert_user = connection.prepare(
      "INSERT INTO users (id, email, first_name, last_name, job_title, phone_number, active_organisation_id) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  // Declared outside both loops so that it does not start again with each crew, which would repeat
  // phone numbers and dates.
  std::size_t index = 0;
  for (const auto& crew : crews()) {
    const auto organisation = key_of(ids.organisations, crew.organisation);
    std::optional<std::string> organisation_template;
    // Stays empty for a crew without a template of its own, and its members then get an
    // organisation membership with no template.
    if (crew.organisation_template) organisation_template = key_of(ids.templates, crew.organisation_template);
    for (const auto& person : crew.staff) {
      ++index;
      // Made here rather than by the database because the membership and induction rows below need
      // the same id.
      const auto user = random_uuid();
      char phone[32];
      // Index 1 gives "0407 131 577" and index 10 gives "0470 310 770". 131 shares no factor with
      // 1000, so the middle group alone keeps the numbers apart for the first 1000 people.
      std::snprintf(phone, sizeof phone, "04%02zu %03zu %03zu", (index * 7) % 100, (index * 131) % 1000,
                    (index * 577) % 1000);
      // The statement is prepared once and run again for each person, so it has to be reset before
      // new values are bound.
      insert_user.reset();
      insert_user
          .bind_all(user, mailbox(person.first_name, person.last_name) + "@" + crew.email_domain,
                    person.first_name, person.last_name, person.job_title, std::string(phone), organisation)
          .run();
      // The dates are this file's own arithmetic (joined_at), never outside input.
      connection.run("INSERT INTO organisation_members (id, organisation_id, user_id, permission_template_id, "
                     "is_admin, created_at) VALUES (?1, ?2, ?3, ?4, 0, " +
                         joined_at(index) + ")",
                     random_uuid(), organisation, user, organisation_template);
      // Someone without a project template belongs to the organisation only. Skipping here passes
      // over the induction as well, so no induction row is written for a person who is not a
      // member of the project.
      if (!person.project_template) continue;
      // Adding 300 to the index moves the offset by 300 days within the 900-day span, so the
      // project date differs from the organisation date. Index 1 joins the organisation at day 37
      // and the project at day 337.
      connection.run("INSERT INTO project_members (id, project_id, user_id, permission_template_id, is_admin, "
                     "created_at) VALUES (?1, ?2, ?3, ?4, 0, " +
                         joined_at(index + 300) + ")",
                     random_uuid(), tower, user, key_of(ids.templates, person.project_template));
      if (person.induction) {
        connection.run("INSERT INTO project_inductions (project_id, user_id, status) VALUES (?1, ?2, ?3)", tower,
                       user, std::string(person.induction));
      }
    }
  }

  // Distribution groups on both projects, so the groups page and the mail recipients have some.
  const struct {
    std::string project;
    const char* name;
    const char* description;
    // Spliced into the WHERE clause, so it must refer to ?3 for the value bound beside it. The
    // last group wants everyone, so it compares ?3 with itself, which holds for a value that is
    // not null and keeps the parameter in use.
    const char* members;  // a condition on the member `pm` and their user `u`; this file's own text
    std::string value;
  } groups[] = {
      {tower, "Site Management", "Harbourside's site management team on the tower",
       "pm.permission_template_id = ?3", key_of(ids.templates, "harbourside-site-manager")},
      {tower, "Electrical Crew", "Southern Cross Electrical people on site", "u.email LIKE ?3",
       "%@southerncross-electrical.example"},
      {tower, "Structural Consultants", "Kestrel's engineers and drafters for design questions", "u.email LIKE ?3",
       "%@kestrel-structural.example"},
      {key_of(ids.projects, "newtown"), "Refurbishment Team", "Everyone on the terrace refurbishment",
       "?3 = ?3", ""},
  };
  for (const auto& group : groups) {
    const auto group_id = random_uuid();
    connection.run("INSERT INTO distribution_groups (id, project_id, name, description, created_by, created_at) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, strftime('%Y-%m-%dT%H:%M:%fZ', '2025-03-01'))",
                   group_id, group.project, std::string(group.name), std::string(group.description),
                   key_of(ids.users, "daniel"));
    // One row is inserted for each project member matching the condition, and randomblob runs once
    // per row, so each gets its own id. The query sees whoever is a member by now: the tower's
    // crews were added above, but the second project's members must have been there before this
    // function ran.
    connection.run("INSERT INTO distribution_group_members (id, group_id, project_member_id) "
                   "SELECT lower(hex(randomblob(16))), ?1, pm.id FROM project_members pm JOIN users u ON u.id = "
                   "pm.user_id WHERE pm.project_id = ?2 AND " +
                       std::string(group.members),
                   group_id, group.project, group.value);
  }

  // A few saved views, so the registers' views menus have something in them.
  const auto harbourside = key_of(ids.organisations, "harbourside");
  const auto sarah = key_of(ids.users, "sarah");
  const auto daniel = key_of(ids.users, "daniel");
  const struct {
    // A reference, so the strings it is bound to, sarah and daniel above, have to live as long as
    // the array does.
    const std::string& owner;
    const char* scope;
    const char* table_key;
    bool on_tower;
    const char* name;
    // The nested braces rely on nlohmann's rule that a list made up of pairs starting with a
    // string becomes an object. Lists that must stay arrays are therefore spelled json::array.
    json config;
  } views[] = {
      {sarah, "user", "organisation-directory", false, "Newest first",
       {{"sorting", json::array({{{"id", "dateCreated"}, {"desc", true}}})}}},
      {sarah, "organisation", "organisation-directory", false, "General staff",
       {{"columnFilters", json::array({{{"id", "permissionTemplateName"}, {"value", json::array({"General Staff"})}}})},
        {"sorting", json::array({{{"id", "name"}, {"desc", false}}})}}},
      {daniel, "project", "project-directory", true, "By organisation",
       {{"grouping", json::array({"organisationName"})}}},
      {daniel, "user", "project-directory", true, "Electrical crew",
       {{"columnFilters",
         json::array({{{"id", "organisationName"}, {"value", json::array({"Southern Cross Electrical Services Pty Ltd"})}}})},
        {"columnVisibility", {{"dateCreated", false}}}}},
  };
  for (const auto& view : views) {
    // A view of the organisation's own table is stored without a project, and one of the project's
    // table with the tower's id. Both kinds carry the organisation's id.
    connection.run("INSERT INTO data_table_presets (id, owner_id, scope, table_key, organisation_id, project_id, "
                   "name, config) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                   random_uuid(), view.owner, std::string(view.scope), std::string(view.table_key), harbourside,
                   view.on_tower ? std::optional<std::string>(tower) : std::nullopt, std::string(view.name),
                   view.config.dump());
  }
}

}  // namespace mavoli::service
