// Global search: the organisations, projects, people and tool pages the signed-in user may see, found by a
// few letters of a name, code, e-mail or title. Hits carry addresses relative to where the search is made,
// as the interface prefixes them: absolute from the dashboard, below "/{organisationId}" in an organisation
// and below "/{organisationId}/{projectId}" in a project.

#include <string_view>
#include <vector>

#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/plain_text.hpp"
#include "core/request_context.hpp"
#include "core/module.hpp"

namespace mavoli::service::tools::global_search {
namespace {

using nlohmann::json;

// Both limits count bytes of the trimmed query, not characters, so a single accented letter that
// takes two bytes in UTF-8 already passes the minimum.
constexpr std::size_t kMinimumQueryLength = 2;
constexpr std::size_t kMaximumQueryLength = 200;
// The people queries repeat this cap as a literal LIMIT 10, so raising the constant alone would
// still leave each of them at ten rows.
constexpr std::size_t kHitsPerCategory = 10;

// Callers fill this by position and all five fields are strings, so the compiler would not notice
// a swapped pair; keep the order when adding a field.
struct Hit {
  std::string id;
  std::string title;
  std::string subtitle;
  std::string url;
  // Name of the field the search text was found in, such as "name", "projectCode" or "keywords";
  // it goes out as matchedField.
  std::string matched_field;
};

// Category key -> hits, at most kHitsPerCategory each, in the order found.
class Results {
 public:
  // The contains test has to come first, because at() throws for a category that has no hits yet.
  bool full(std::string_view category) const {
    return results_.contains(category) && results_.at(std::string(category)).size() >= kHitsPerCategory;
  }
  // A hit beyond the cap is dropped silently, so callers may add without asking; checking full()
  // first merely saves them work.
  void add(std::string_view category, const Hit& hit) {
    if (full(category)) return;
    // The first hit of a category finds no entry: operator[] creates a null one and push_back
    // turns it into an array. A category without hits therefore has no key in the answer, rather
    // than an empty list.
    results_[std::string(category)].push_back({{"id", hit.id},
                                               {"title", hit.title},
                                               {"subtitle", hit.subtitle},
                                               {"url", hit.url},
                                               {"category", std::string(category)},
                                               {"matchedField", hit.matched_field}});
  }
  // A hit a tool module found ({id, title, subtitle, url, matchedField}).
  void add_found(std::string_view category, const json& hit) {
    // The object test keeps a malformed hit from failing the whole search, since setting a key on
    // a JSON string or number throws.
    if (full(category) || !hit.is_object()) return;
    auto entry = hit;
    // Overwrites any category the module put in the hit itself, so that it agrees with the key the
    // hit is filed under.
    entry["category"] = std::string(category);
    results_[std::string(category)].push_back(std::move(entry));
  }
  const json& to_json() const { return results_; }

 private:
  // Starts as an object so that a search without hits answers {} and not null.
  json results_ = json::object();
};

// A tool page offered by the sidebar, found by its title or a few words people use for it.
struct ToolPage {
  std::string_view tool_key;  // shown only when the permission map has this tool
  std::string_view category;
  std::string_view title;
  std::string_view subtitle;
  std::string_view url;
  // Matched as one piece of text, not word by word: "contacts team" is found in "people contacts
  // team", but "team contacts" is not. With an empty string here the page can be found by its
  // title alone.
  std::string_view keywords;
  // Defaults to false, so rows that leave it out are offered to guests too, provided they hold the
  // tool.
  bool host_only = false;
};

// Rows are filled by position and the first six fields share one type, so a swapped pair would
// compile. Addresses are relative to the project. The category may differ from the tool key:
// Reports is filed under "administration", and AI Chat shares "tools" with Tool Settings.
constexpr ToolPage kProjectPages[] = {
    {"directory", "directory", "Directory", "People, organisations and distribution groups",
     "/directory/people", "people contacts team"},
    {"mail", "mail", "Mail", "Project mail inbox", "/mail", "email correspondence inbox"},
    {"ai_chat", "tools", "AI Chat", "Project assistant conversations", "/chat", "assistant conversations"},
    {"documents", "documents", "Documents", "All documents", "/documents", "drawings revisions transmittals"},
    {"procurement", "procurement", "Procurement", "All packages", "/procurement", "packages tenders", true},
    {"contracts", "contracts", "Contracts", "All contracts", "/contracts", "claims variations budget"},
    {"inspections", "inspections", "Inspections", "Inspections dashboard", "/inspections", "quality issues"},
    {"incidents", "incidents", "Incidents", "Incident register", "/incidents", "injuries"},
    {"observations", "observations", "Observations", "Observation register", "/observations", ""},
    {"sds", "sds", "Safety Data Sheets", "SDS register", "/sds", "sds chemicals"},
    {"equipment", "equipment", "Equipment", "Equipment register", "/equipment", "plant"},
    {"permits", "permits", "Permits", "Permit register", "/permits", "permit to work"},
    {"submittals", "submittals", "Submittals", "Submittal register", "/submittals", ""},
    {"program", "program", "Program", "Programs", "/program", "schedule gantt"},
    {"bookings", "bookings", "Bookings", "Booking board", "/bookings", "calendar"},
    {"method_statements", "method_statements", "Method Statements", "SWMS register", "/method-statements",
     "swms"},
    {"inductions", "inductions", "Inductions", "Personnel register", "/inductions", "personnel licences"},
    {"site_diary", "site_diary", "Site Diary", "Daily log", "/site-diary", "daily log"},
    {"site_messages", "site_messages", "Site Messages", "Messages", "/site-messages", ""},
    {"photos", "photos", "Photos", "Project photos", "/photos", "camera"},
    {"meetings", "meetings", "Meetings", "Meeting register", "/meetings", "minutes actions"},
    {"whiteboard", "whiteboard", "Whiteboard", "Project whiteboards", "/whiteboard", ""},
    {"reports", "administration", "Reports", "Project reports", "/reports", "dashboards", true},
    {"settings", "settings", "Project Settings", "Project details", "/settings", "", true},
    {"tools", "tools", "Tool Settings", "Types and statuses of each tool", "/tools", "configuration", true},
    {"permissions", "administration", "Permissions", "Permission templates and assignments", "/permissions",
     "templates access roles", true},
};

// Addresses here are relative to the organisation. The host_only marks differ from the project
// list: Settings and Permissions carry the mark there but not here.
constexpr ToolPage kOrganisationPages[] = {
    {"directory", "directory", "Directory", "People", "/directory/people", "people contacts team"},
    {"documents", "documents", "Documents", "All documents", "/documents", ""},
    {"tenders", "tenders", "Tenders", "Tenders", "/tenders", ""},
    {"whiteboard", "whiteboard", "Whiteboard", "Organisation whiteboards", "/whiteboard", ""},
    {"reports", "administration", "Reports", "Organisation reports", "/reports", "dashboards", true},
    {"settings", "settings", "Organisation Settings", "Organisation details", "/settings", ""},
    {"tools", "tools", "Tool Settings", "Defaults for new projects", "/tools", "configuration", true},
    {"permissions", "administration", "Permissions", "Permission templates and assignments", "/permissions",
     "templates access roles"},
    {"user_applications", "administration", "User Applications", "Requests to join", "/user-applications",
     "join requests"},
    {"billing", "administration", "Billing", "Subscription and payment", "/billing", "subscription invoices"},
};

template <std::size_t N>
void find_pages(Results& results, const ToolPage (&pages)[N], const PermissionMap& held, bool host,
                std::string_view needle) {
  for (const auto& page : pages) {
    // The permission map and the host mark must both allow the page, so holding a host-only tool
    // is not enough for a guest.
    if (!held.has_tool(page.tool_key) || (page.host_only && !host)) continue;
    // The title wins when both match: "mail" is in the title Mail and in its keyword "email", and
    // is reported as "title". Subtitles are not searched, so "register" finds no page although
    // many subtitles contain it.
    const bool by_title = contains_ignoring_case(page.title, needle);
    if (!by_title && !contains_ignoring_case(page.keywords, needle)) continue;
    // The page competes for the same ten places as other hits of its category. The callers look
    // for people first, so ten matching people leave no room for the Directory page.
    results.add(page.category,
                {std::string(page.tool_key), std::string(page.title), std::string(page.subtitle),
                 std::string(page.url), by_title ? "title" : "keywords"});
  }
}

// The name of the first field whose value contains the needle; empty when none does.
std::string first_match(std::initializer_list<std::pair<std::string_view, std::string>> fields,
                        std::string_view needle) {
  // The order of the list sets the precedence: when "ann" is in both the name and the e-mail, and
  // the name is listed first, "name" is reported.
  for (const auto& [name, value] : fields) {
    if (contains_ignoring_case(value, needle)) return std::string(name);
  }
  // Callers take the empty name as "no match" and skip the record.
  return {};
}

// People rows: id, first name, last name, e-mail, job title, trade. The SQL has already matched one field.
void add_people(Results& results, Statement& rows, std::string_view needle, std::string_view address_key) {
  // The cap covers the whole category, so a second call continues filling where the first one
  // stopped.
  while (rows.step() && !results.full("directory")) {
    const auto first = rows.optional_text(1).value_or("");
    const auto last = rows.optional_text(2).value_or("");
    // Trimming removes the joining space when one part is missing. With both missing the result is
    // empty, which the title below relies on to fall back to the e-mail.
    const auto name = trimmed(first + " " + last);
    const auto email = rows.optional_text(3).value_or("");
    const auto job = rows.optional_text(4).value_or("");
    const auto trade = rows.optional_text(5).value_or("");
    // The SQL tells that a row matched but not where, so the fields are compared again to name
    // one. A row for which none is found is skipped rather than sent without a matched field.
    const auto matched =
        first_match({{"name", name}, {"email", email}, {"jobTitle", job}, {"trade", trade}}, needle);
    if (matched.empty()) continue;
    // The e-mail stands in for a missing name and for a missing job title, so a person with
    // neither shows it twice. The trade is not displayed, though it can be the matched field.
    results.add("directory", {rows.text(0), name.empty() ? email : name, job.empty() ? email : job,
                              "/directory/people?" + std::string(address_key) + "=" + rows.text(0), matched});
  }
}

// The SQL condition shared by the people queries: ?2 is the lower-case needle.
constexpr std::string_view kPersonMatches =
    "(instr(lower(COALESCE(first_name, '') || ' ' || COALESCE(last_name, '')), ?2) > 0 "
    " OR instr(lower(COALESCE(email, '')), ?2) > 0 OR instr(lower(COALESCE(job_title, '')), ?2) > 0 "
    " OR instr(lower(COALESCE(trade, '')), ?2) > 0)";

// People with an account who belong to the organisation or project. The table and column are this file's
// own constants, never outside input.
void member_people(Results& results, Connection& db, std::string_view membership_table,
                   std::string_view place_column, const std::string& place_id, const std::string& needle) {
  // The inner SELECT exposes plain column names, so the shared condition needs no table prefix,
  // and supplies a NULL trade to keep the six columns add_people reads by index. instr compares
  // literally, so "%" and "_" in the search text are ordinary characters.
  auto members = db.prepare(
      "SELECT id, first_name, last_name, email, job_title, trade FROM ("
      "  SELECT u.id, u.first_name, u.last_name, u.email, u.job_title, NULL AS trade FROM " +
      std::string(membership_table) + " m JOIN users u ON u.id = m.user_id WHERE m." +
      std::string(place_column) + " = ?1) WHERE " + std::string(kPersonMatches) +
      " ORDER BY last_name, first_name, email LIMIT 10");
  // The order must follow ?1 and ?2. The condition lowers the columns but not the needle, so a
  // needle with capitals would match nothing.
  members.bind_all(place_id, needle);
  add_people(results, members, needle, "userId");
}

// Members come first and the directory entries take what is left of the cap: seven matching
// members and six other entries give seven and then three.
void organisation_people(Results& results, Connection& db, const std::string& organisation_id,
                         const std::string& needle) {
  member_people(results, db, "organisation_members", "organisation_id", organisation_id, needle);
  // Directory entries without an account of their own in the organisation.
  auto others = db.prepare(
      "SELECT id, first_name, last_name, email, job_title, trade FROM people p WHERE organisation_id = ?1 "
      "AND (user_id IS NULL OR NOT EXISTS (SELECT 1 FROM organisation_members m "
      "  WHERE m.organisation_id = p.organisation_id AND m.user_id = p.user_id)) AND " +
      std::string(kPersonMatches) + " ORDER BY last_name, first_name LIMIT 10");
  // The NOT EXISTS part leaves out entries linked to a member, whom the first query already
  // covers, so one person is not listed under both a user id and a person id.
  others.bind_all(organisation_id, needle);
  add_people(results, others, needle, "personId");
}

// Archived projects stay in the search results; this suffix is what tells them apart.
std::string project_subtitle(const ProjectAccess& project) {
  return project.archived_at ? project.organisation_name + " (archived)" : project.organisation_name;
}

// Projects the user reaches, by name or project code; `relative_to_organisation` drops the organisation from
// the address (the interface adds it back).
void find_projects(Results& results, Connection& db, const RequestContext& context,
                   const std::optional<std::string>& organisation_id, const std::string& needle,
                   bool relative_to_organisation) {
  // Prepared once and reused for each project in the loop. COALESCE makes a missing code an empty
  // string, so it can be read as text.
  auto code_of = db.prepare("SELECT COALESCE(project_code, '') FROM projects WHERE id = ?1");
  // Candidates come from the user's own project list and the database supplies nothing but the
  // code, so no project outside that list can appear.
  for (const auto& project : context.projects) {
    if (results.full("projects")) return;
    if (organisation_id && project.organisation_id != *organisation_id) continue;
    // The previous turn left the statement on a row; it has to be reset before a new id can be
    // bound.
    code_of.reset();
    code_of.bind_all(project.id);
    // A project without a row gets an empty code and can still be found by name.
    const auto code = code_of.step() ? code_of.text(0) : std::string();
    const auto matched = first_match({{"name", project.name}, {"projectCode", code}}, needle);
    if (matched.empty()) continue;
    // For project "p1" of organisation "o1" this gives "/p1/dashboard" inside the organisation and
    // "/o1/p1/dashboard" from the dashboard.
    const auto url = relative_to_organisation
                         ? "/" + project.id + "/dashboard"
                         : "/" + project.organisation_id + "/" + project.id + "/dashboard";
    results.add("projects", {project.id, project.name, project_subtitle(project), url, matched});
  }
}

// Runs for dashboard searches, hence the absolute address. The name is the one field compared, so
// the matched field is fixed.
void find_organisations(Results& results, const RequestContext& context, const std::string& needle) {
  for (const auto& organisation : context.organisations) {
    if (!contains_ignoring_case(organisation.name, needle)) continue;
    results.add("organisations",
                {organisation.id, organisation.name,
                 organisation.account_type == "host" ? "Host organisation" : "Guest organisation",
                 "/" + organisation.id + "/dashboard", "name"});
  }
}

// Works in three stages: check the input, settle where the search is made, then collect hits for
// that place. Failed checks throw before any search query runs.
void search(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  // A missing q counts as empty text and gets a successful answer without hits, not an error.
  const auto query = trimmed(exchange.query("q").value_or(""));
  if (query.size() > kMaximumQueryLength) throw HttpError(400, "Search text is too long");
  const auto organisation_id = trimmed(exchange.query("organisationId").value_or(""));
  const auto project_id = trimmed(exchange.query("projectId").value_or(""));
  if (!project_id.empty() && organisation_id.empty())
    throw HttpError(400, "A project search needs its organisation");

  // Where the search is made is checked even for a short query, so the answer never tells what exists.
  const ProjectAccess* project = nullptr;
  // At most one of the two pointers gets set. In a project search this one stays null even though
  // organisationId was sent, and both null means the dashboard; the branches below depend on that.
  const OrganisationAccess* organisation = nullptr;
  if (!project_id.empty()) {
    project = &require_project_member(context, organisation_id, project_id);
  } else if (!organisation_id.empty()) {
    // Any id the context cannot resolve ends in the same 403, whatever the reason.
    organisation = context.organisation(organisation_id);
    if (organisation == nullptr)
      throw HttpError(403, "Access denied", "You do not have access to this organisation");
  }

  Results results;
  if (query.size() >= kMinimumQueryLength) {
    // Lowered once here for the SQL conditions, which lower the column side alone, and handed to
    // the search providers in the same form.
    const auto needle = ascii_lower(query);
    auto& db = exchange.db();
    if (project != nullptr) {
      // The lookup can come back null for a project member, who then counts as not host; the null
      // test must precede the other two.
      const auto* owner = context.organisation(project->organisation_id);
      const bool host = owner != nullptr && owner->is_member && owner->account_type == "host";
      // People need this separate permission; having the directory tool, which find_pages checks,
      // does not reveal them.
      if (project->permissions.has("can_view_directory"))
        member_people(results, db, "project_members", "project_id", project->id, needle);
      find_pages(results, kProjectPages, project->permissions, host, needle);
    } else if (organisation != nullptr) {
      // Projects, people and pages are collected in this order, which also decides who gets the
      // places in a shared category.
      find_projects(results, db, context, organisation->id, needle, true);
      if (organisation->permissions.has("can_view_directory"))
        organisation_people(results, db, organisation->id, needle);
      find_pages(results, kOrganisationPages, organisation->permissions, organisation->account_type == "host",
                 needle);
    }
    // Providers are not asked from the dashboard, where there is no single organisation or project
    // to pass them.
    if (project != nullptr || organisation != nullptr) {
      // The tools' own records: each module's search provider answers {category: [hits]} for the caller.
      SearchQuery asked{db, context, needle, organisation, project};
      // They run after the searches above, so in a category both use, the module's hits get the
      // remaining places: one page already filed leaves nine.
      for (const auto& [module, provider] : all_search_providers()) {
        const auto found = (*provider)(asked);
        // Needed because items() on an array would yield its indexes, filing hits under categories
        // such as "0".
        if (!found.is_object()) continue;
        for (const auto& [category, hits] : found.items()) {
          for (const auto& hit : hits) results.add_found(category, hit);
        }
      }
    } else {
      // Neither people nor pages are searched here, as both depend on the permissions of one
      // place. The nullopt switches off the organisation filter, so projects from each of the
      // user's organisations qualify.
      find_organisations(results, context, needle);
      find_projects(results, db, context, std::nullopt, needle, false);
    }
  }
  // Also reached by queries below the minimum length, which answer with an empty results object.
  reply_success(exchange.response, {{"results", results.to_json()}});
}

}  // namespace

namespace {

void declare_routes(RouteTable& routes) {
  // Where the search is made (organisationId, projectId) is optional, so the handler checks it.
  routes.add({.method = "GET", .path = "/api/search", .scope = Scope::User, .handler = search});
}

// Nothing here calls declare_routes directly; it is handed over when this object is constructed at
// program start.
const ModuleRegistration registered{{.name = "global_search", .routes = declare_routes}};

}  // namespace

}  // namespace mavoli::service::tools::global_search
