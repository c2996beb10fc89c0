// The public portals of an organisation and of its projects: pages anyone may open without signing in, under
// the organisation's and the project's random ids. Their answers carry only what the portal settings make
// public: names, description, pictures, the documents chosen for visitors, the contact phone and whether the
// contact form is set up (never the address it goes to). The settings themselves are read and saved by the
// organisation's and the project's "Public Site" tool settings.

#include <algorithm>
#include <regex>
#include <set>

#include "core/attempt_limiter.hpp"
#include "core/email_address.hpp"
#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/module.hpp"
#include "core/plain_text.hpp"
#include "core/request_context.hpp"
#include "core/stored_file_response.hpp"
#include "tools/documents/document_files.hpp"
#include "tools/documents/document_records.hpp"

namespace mavoli::service::tools::public_portals {
namespace {

using nlohmann::json;

// Counts the entries as sent, before duplicates are dropped, so 501 copies of one id are refused
// too.
constexpr std::size_t kMaxChosenIds = 500;
// This limit and the two below are compared with std::string::size, so they count bytes: a letter
// outside ASCII uses up more than one. The error messages spell out 40, 200 and 5000 as text and
// must be changed together with the numbers.
constexpr std::size_t kMaxPhoneLength = 40;
constexpr std::size_t kMaxNameLength = 200;
constexpr std::size_t kMaxMessageLength = 5'000;
// The contact form sends mail for strangers: limited per sender address and per project, so neither one
// visitor nor many together can turn it into a stream of mail.
constexpr AttemptRule kContactPerPeer{"public-contact-peer", 5, 60 * 60};
// Keyed by the project, so all its visitors draw on one count: six senders who each use their five
// turns reach the thirty.
constexpr AttemptRule kContactPerProject{"public-contact-project", 30, 60 * 60};

// The unique index goes over ifnull(project_id, '') because SQLite treats NULLs as distinct in a
// unique index. On the bare column an organisation could gather several rows with project_id NULL,
// and the upsert in save_settings would find no conflict to update.
void create_settings_table(Connection& db) {
  db.exec(R"sql(
-- The public portal settings of an organisation (project_id NULL) and of each project.
CREATE TABLE public_site_settings (
  organisation_id TEXT NOT NULL REFERENCES organisations (id) ON DELETE CASCADE,
  project_id TEXT REFERENCES projects (id) ON DELETE CASCADE,
  contact_email TEXT NOT NULL DEFAULT '',
  contact_phone TEXT NOT NULL DEFAULT '',
  public_document_ids TEXT NOT NULL DEFAULT '[]',
  minimum_ppe_ids TEXT NOT NULL DEFAULT '[]',
  is_public_portal_enabled INTEGER NOT NULL DEFAULT 1 CHECK (is_public_portal_enabled IN (0, 1)),
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE UNIQUE INDEX public_site_settings_owner ON public_site_settings (organisation_id, ifnull(project_id, ''));
)sql");
}

const Migration kMigrations[] = {{1, "public_site_settings", create_settings_table}};

// The member defaults match the column defaults of the table, since read_settings returns an
// untouched object when there is no row. A portal nobody has configured is therefore open, with no
// documents, no phone and no contact address.
struct PortalSettings {
  std::string contact_email;
  std::string contact_phone;
  std::vector<std::string> document_ids;
  std::vector<std::string> ppe_ids;
  bool enabled = true;
};

// Reads a JSON array from a text column without ever failing on its content: the false turns parse
// exceptions off, bad text gives a value that is not an array, and the result is an empty list.
// Entries that are not strings are skipped, so ["a",3,"b"] yields a and b.
std::vector<std::string> id_list(const std::string& stored) {
  std::vector<std::string> ids;
  const auto parsed = json::parse(stored, nullptr, false);
  if (!parsed.is_array()) return ids;
  for (const auto& id : parsed) {
    if (id.is_string()) ids.push_back(id.get<std::string>());
  }
  return ids;
}

// The settings of the organisation (project empty) or of one project; the defaults when none were saved.
PortalSettings read_settings(Connection& db, const std::string& organisation_id, const std::string& project_id) {
  // An organisation's own row has project_id NULL, which ifnull turns into the empty string the
  // caller passes for "no project". A plain project_id = ?2 would never match that row.
  auto row = db.prepare(
      "SELECT contact_email, contact_phone, public_document_ids, minimum_ppe_ids, is_public_portal_enabled "
      "FROM public_site_settings WHERE organisation_id = ?1 AND ifnull(project_id, '') = ?2");
  row.bind_all(organisation_id, project_id);
  PortalSettings settings;
  if (!row.step()) return settings;
  settings.contact_email = row.text(0);
  settings.contact_phone = row.text(1);
  settings.document_ids = id_list(row.text(2));
  settings.ppe_ids = id_list(row.text(3));
  settings.enabled = row.integer(4) != 0;
  return settings;
}

// The project's registered, current documents that may be offered to visitors.
std::vector<documents::DocumentRecord> project_documents(Connection& db, const std::string& project_id) {
  auto records = documents::registered_documents(db, project_id);
  // This filter serves the choice in the settings as well as the public list. A document that
  // becomes obsolete after it was chosen leaves the portal at once, although its id stays in the
  // saved settings.
  std::erase_if(records, [](const auto& record) { return record.obsolete; });
  return records;
}

// Used for the signed-in settings and for the public page alike, so a field added here is shown to
// visitors as well. The storage key stays out.
json project_document_json(const documents::DocumentRecord& record) {
  return {{"id", record.id},         {"documentNumber", record.number}, {"title", record.title},
          {"revision", record.revision}, {"fileName", record.file_name}, {"contentLength", record.size}};
}

// The key finds the file in the object store and is used only on the server;
// organisation_document_json leaves it out.
struct OrganisationDocument {
  std::string id, file_name, key, content_type;
  std::uint64_t size = 0;
};

// Documents held by the organisation itself rather than by one of its projects.
std::vector<OrganisationDocument> organisation_documents(Connection& db, const std::string& organisation_id) {
  // The project_id IS NULL condition keeps project files out of the organisation's portal. The id
  // at the end of the ordering gives files with the same name a fixed order.
  auto rows = db.prepare(
      "SELECT id, file_name, key, content_type, size FROM stored_documents "
      "WHERE organisation_id = ?1 AND project_id IS NULL ORDER BY file_name COLLATE NOCASE, id");
  rows.bind_all(organisation_id);
  std::vector<OrganisationDocument> found;
  while (rows.step()) {
    found.push_back({rows.text(0), rows.text(1), rows.text(2), rows.text(3),
                     static_cast<std::uint64_t>(rows.integer(4))});
  }
  return found;
}

// These rows have no title of their own, so the file name fills both fields and the answer has the
// same basic fields as a project document.
json organisation_document_json(const OrganisationDocument& document) {
  return {{"id", document.id}, {"title", document.file_name}, {"fileName", document.file_name},
          {"contentLength", document.size}};
}

// A linear search is enough here: saved lists hold at most kMaxChosenIds entries.
bool chosen(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// ---- Settings (signed in) ----

json settings_json(const PortalSettings& settings) {
  // Contains the contact address, so it belongs in the signed-in answers only. The public pages
  // build their JSON field by field instead of calling this.
  return {{"contactEmail", settings.contact_email},
          {"contactPhone", settings.contact_phone},
          {"publicDocumentIds", settings.document_ids},
          {"minimumPpeIds", settings.ppe_ids},
          {"isPublicPortalEnabled", settings.enabled}};
}

// A list of ids from the body: absent keeps what is stored; each id a short plain text, no duplicates.
std::optional<std::vector<std::string>> given_ids(const JsonBody& body, std::string_view field,
                                                  const std::regex& allowed) {
  // nullopt and an empty list mean different things to save_settings: a missing field leaves the
  // stored choice alone, while [] clears it.
  if (!body.has(field)) return std::nullopt;
  const auto& list = body.require_array(field);
  if (list.size() > kMaxChosenIds) throw HttpError(400, std::string(field) + " has too many entries");
  std::vector<std::string> ids;
  for (const auto& id : list) {
    // regex_match must cover the whole string, so an id with one character outside the pattern
    // fails, as does an empty one. The type is tested first because get<std::string> throws on
    // other JSON types.
    if (!id.is_string() || !std::regex_match(id.get<std::string>(), allowed))
      throw HttpError(400, std::string(field) + " must be a list of ids");
    // The first occurrence keeps its place: b, a, b is stored as b, a.
    if (!chosen(ids, id.get<std::string>())) ids.push_back(id.get<std::string>());
  }
  return ids;
}

// Built once when the program starts, as compiling a std::regex for each request would be costly.
const std::regex kIdPattern("[A-Za-z0-9-]{1,64}");
// Checks only the form of a code, in lower case; whether such a code exists is not looked up when
// saving.
const std::regex kPpeCode("[a-z0-9_-]{1,40}");

// Saves a partial change: it loads the stored settings, replaces the fields present in the body
// and writes the whole row back. An empty project_id means the organisation's own portal. The
// caller supplies the document ids that may be chosen, because organisations and projects list
// their documents differently.
void save_settings(Request& request, const std::string& organisation_id, const std::string& project_id,
                   const std::set<std::string>& offered_documents) {
  const auto body = request.json();
  auto settings = read_settings(request.db(), organisation_id, project_id);
  // Three cases: a missing field keeps the address, a blank one clears it and thereby turns the
  // contact form off, and anything else must pass as a valid address after normalising.
  if (const auto email = body.optional_string("contactEmail", 320)) {
    const auto text = trimmed(*email);
    if (!text.empty() && !is_valid_email(normalise_email(text)))
      throw HttpError(400, "Please enter a valid email address");
    settings.contact_email = text.empty() ? "" : normalise_email(text);
  }
  // The body is read with twice the limit and the real length is checked after trimming, so blanks
  // around a number do not count against its 40 bytes.
  if (const auto phone = body.optional_string("contactPhone", kMaxPhoneLength * 2)) {
    const auto text = single_line(trimmed(*phone));
    if (text.size() > kMaxPhoneLength) throw HttpError(400, "Contact phone must be at most 40 characters");
    settings.contact_phone = text;
  }
  if (auto ids = given_ids(body, "publicDocumentIds", kIdPattern)) {
    // Only documents this portal may offer can be chosen.
    for (const auto& id : *ids) {
      // One id outside the offered set refuses the whole request. Nothing has been written by
      // then, since the only write comes after all the checks.
      if (!offered_documents.contains(id)) throw HttpError(400, "A chosen document is not one of this portal's documents");
    }
    settings.document_ids = std::move(*ids);
  }
  if (auto ids = given_ids(body, "minimumPpeIds", kPpeCode)) settings.ppe_ids = std::move(*ids);
  if (const auto enabled = body.optional_bool("isPublicPortalEnabled")) settings.enabled = *enabled;

  auto& db = request.db();
  // nullif stores the empty project id as NULL, which the foreign key to projects accepts, whereas
  // an empty string would need a project with that id. The conflict target must repeat the
  // expressions of the unique index exactly, or SQLite rejects the statement. On a first insert
  // updated_at comes from the column default; an update has to set it itself.
  auto write = db.prepare(
      "INSERT INTO public_site_settings (organisation_id, project_id, contact_email, contact_phone, "
      "public_document_ids, minimum_ppe_ids, is_public_portal_enabled) VALUES (?1, nullif(?2, ''), ?3, ?4, ?5, ?6, ?7) "
      "ON CONFLICT (organisation_id, ifnull(project_id, '')) DO UPDATE SET contact_email = excluded.contact_email, "
      "contact_phone = excluded.contact_phone, public_document_ids = excluded.public_document_ids, "
      "minimum_ppe_ids = excluded.minimum_ppe_ids, is_public_portal_enabled = excluded.is_public_portal_enabled, "
      "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')");
  write.bind_all(organisation_id, project_id, settings.contact_email, settings.contact_phone,
                 json(settings.document_ids).dump(), json(settings.ppe_ids).dump(), settings.enabled);
  write.run();
  reply_success(request.response(), {{"message", "Public site settings saved"}, {"settings", settings_json(settings)}});
}

// Returns every document the organisation could offer, not just the chosen ones, so the settings
// page can show the choices; publicDocumentIds tells which are selected.
void organisation_settings(Request& request) {
  const auto& organisation = request.organisation();
  auto& db = request.db();
  json documents = json::array();
  for (const auto& document : organisation_documents(db, organisation.id))
    documents.push_back(organisation_document_json(document));
  auto settings = settings_json(read_settings(db, organisation.id, ""));
  // The list is sent twice, inside the settings and next to them, and both copies come from the
  // same array.
  settings["organisationDocuments"] = documents;
  reply_success(request.response(), {{"settings", settings}, {"organisationDocuments", documents}});
}

void save_organisation_settings(Request& request) {
  const auto& organisation = request.organisation();
  std::set<std::string> offered;
  // Built from the same query that the portal uses to show documents, so an id accepted here is
  // one the portal can serve.
  for (const auto& document : organisation_documents(request.db(), organisation.id)) offered.insert(document.id);
  save_settings(request, organisation.id, "", offered);
}

// The project route names its organisation too: a project of another organisation is not found.
const ProjectAccess& project_of_route(Request& request) {
  const auto& project = request.project();
  if (project.organisation_id != request.param("organisationId")) throw HttpError(404, "Project not found");
  return project;
}

void project_settings(Request& request) {
  const auto& project = project_of_route(request);
  auto& db = request.db();
  json documents = json::array();
  for (const auto& record : project_documents(db, project.id)) documents.push_back(project_document_json(record));
  auto settings = settings_json(read_settings(db, project.organisation_id, project.id));
  settings["projectDocuments"] = documents;
  reply_success(request.response(), {{"settings", settings}, {"projectDocuments", documents}});
}

void save_project_settings(Request& request) {
  const auto& project = project_of_route(request);
  std::set<std::string> offered;
  // Goes through project_documents, so unregistered and obsolete documents cannot be chosen, nor
  // can those of another project.
  for (const auto& record : project_documents(request.db(), project.id)) offered.insert(record.id);
  save_settings(request, project.organisation_id, project.id, offered);
}

// ---- Public pages ----

struct PublicOrganisation {
  std::string id, name, description, created_at;
  std::optional<std::string> logo_key, photo_key;
  PortalSettings settings;
};

// The organisation of an enabled portal; 404 (the same for unknown, demo-free or disabled) otherwise.
PublicOrganisation open_organisation(Connection& db, const std::string& organisation_id) {
  auto row = db.prepare("SELECT id, name, ifnull(description, ''), logo_key, photo_key, created_at "
                        "FROM organisations WHERE id = ?1");
  row.bind_all(organisation_id);
  if (!row.step()) throw HttpError(404, "Not found");
  // The members are filled by position, and their order differs from the SELECT: created_at is
  // column 5 but the fourth member, ahead of the two picture keys. A change to the struct or to
  // the query must keep the two in step.
  PublicOrganisation organisation{row.text(0), row.text(1), row.text(2), row.text(5),
                                  row.optional_text(3), row.optional_text(4), {}};
  organisation.settings = read_settings(db, organisation.id, "");
  if (!organisation.settings.enabled) throw HttpError(404, "Not found");
  return organisation;
}

struct PublicProject {
  std::string id, name, description, created_at;
  std::optional<std::string> logo_key, photo_key;
  PortalSettings settings;
};

// An active project of an enabled organisation portal; 404 otherwise.
PublicProject open_project(Connection& db, const PublicOrganisation& organisation, const std::string& project_id) {
  // Takes an organisation that open_organisation has already let through, so the portal switch has
  // been checked before. Matching the organisation id too means that a project id paired with
  // another organisation's id finds no row and ends in the same 404.
  auto row = db.prepare("SELECT id, name, ifnull(description, ''), logo_key, photo_key, created_at FROM projects "
                        "WHERE id = ?1 AND organisation_id = ?2 AND archived_at IS NULL");
  row.bind_all(project_id, organisation.id);
  if (!row.step()) throw HttpError(404, "Not found");
  PublicProject project{row.text(0), row.text(1), row.text(2), row.text(5), row.optional_text(3), row.optional_text(4), {}};
  project.settings = read_settings(db, organisation.id, project.id);
  return project;
}

void organisation_portal(Request& request) {
  auto& db = request.db();
  const auto organisation = open_organisation(db, request.param("organisationId"));
  json projects = json::array();
  // Only whether a photo exists is selected, as 0 or 1; the storage key is not read at all.
  auto rows = db.prepare("SELECT id, name, ifnull(description, ''), created_at, photo_key IS NOT NULL FROM projects "
                         "WHERE organisation_id = ?1 AND archived_at IS NULL ORDER BY name COLLATE NOCASE, id");
  rows.bind_all(organisation.id);
  while (rows.step()) {
    projects.push_back({{"id", rows.text(0)}, {"name", rows.text(1)}, {"description", rows.text(2)},
                        {"createdAt", rows.text(3)}, {"hasPhoto", rows.integer(4) != 0}});
  }
  json documents = json::array();
  for (const auto& document : organisation_documents(db, organisation.id)) {
    // Walks the documents held now, not the saved ids. Ids whose document is gone drop out without
    // an error, and the list follows the file names instead of the order of choice.
    if (chosen(organisation.settings.document_ids, document.id)) documents.push_back(organisation_document_json(document));
  }
  reply_success(request.response(),
                {{"organisation",
                  {{"id", organisation.id}, {"name", organisation.name}, {"description", organisation.description},
                   {"hasLogo", organisation.logo_key.has_value()}, {"hasPhoto", organisation.photo_key.has_value()}}},
                 {"projects", projects},
                 {"documents", documents},
                 {"contactPhone", organisation.settings.contact_phone}});
}

void project_portal(Request& request) {
  auto& db = request.db();
  const auto organisation = open_organisation(db, request.param("organisationId"));
  const auto project = open_project(db, organisation, request.param("projectId"));
  json documents = json::array();
  for (const auto& record : project_documents(db, project.id)) {
    if (chosen(project.settings.document_ids, record.id)) documents.push_back(project_document_json(record));
  }
  // The contact address appears only as contactFormEnabled, which says whether one is set. The
  // organisation's entry is shorter here than on its own portal page.
  reply_success(request.response(),
                {{"organisation",
                  {{"id", organisation.id}, {"name", organisation.name}, {"hasLogo", organisation.logo_key.has_value()}}},
                 {"project",
                  {{"id", project.id}, {"name", project.name}, {"description", project.description},
                   {"createdAt", project.created_at}, {"hasLogo", project.logo_key.has_value()},
                   {"hasPhoto", project.photo_key.has_value()}}},
                 {"documents", documents},
                 {"minimumPpeIds", project.settings.ppe_ids},
                 {"contactPhone", project.settings.contact_phone},
                 {"contactFormEnabled", !project.settings.contact_email.empty()}});
}

// Shared by both picture routes. The callers open the organisation or project first, so pictures
// disappear together with a disabled portal or an archived project.
void send_picture(Request& request, const std::optional<std::string>& logo, const std::optional<std::string>& photo) {
  const auto kind = request.param("kind");
  // Any kind other than logo or photo gives an empty optional and so a 404. The conditional yields
  // a temporary copy, which the const reference keeps alive until the function ends.
  const auto& key = kind == "logo" ? logo : kind == "photo" ? photo : std::optional<std::string>{};
  if (!key) throw HttpError(404, "Not found");
  // A key in the database does not prove that the file exists, so a missing object is answered
  // like a missing picture.
  const auto path = request.exchange.state.objects.find(*key);
  if (!path) throw HttpError(404, "Not found");
  send_stored_file(request.response(), *path);
}

void organisation_picture(Request& request) {
  const auto organisation = open_organisation(request.db(), request.param("organisationId"));
  send_picture(request, organisation.logo_key, organisation.photo_key);
}

void project_picture(Request& request) {
  auto& db = request.db();
  const auto organisation = open_organisation(db, request.param("organisationId"));
  const auto project = open_project(db, organisation, request.param("projectId"));
  send_picture(request, project.logo_key, project.photo_key);
}

void send_file(Request& request, const std::string& key, const std::string& content_type, const std::string& name) {
  const auto path = request.exchange.state.objects.find(key);
  if (!path) throw HttpError(404, "Not found");
  documents::send_download(request.response(), *path, content_type, name, false);
}

void organisation_document(Request& request) {
  auto& db = request.db();
  const auto organisation = open_organisation(db, request.param("organisationId"));
  const auto id = request.param("documentId");
  // Being held by the organisation is not enough: the document must have been chosen for visitors.
  // An unchosen one gets the same answer as an unknown id.
  if (!chosen(organisation.settings.document_ids, id)) throw HttpError(404, "Not found");
  // The choice is only a saved id, so the document is looked up again among those the organisation
  // holds now. This also supplies the key, type and name for the download.
  for (const auto& document : organisation_documents(db, organisation.id)) {
    if (document.id == id) return send_file(request, document.key, document.content_type, document.file_name);
  }
  throw HttpError(404, "Not found");
}

void project_document(Request& request) {
  auto& db = request.db();
  const auto organisation = open_organisation(db, request.param("organisationId"));
  const auto project = open_project(db, organisation, request.param("projectId"));
  const auto id = request.param("documentId");
  if (!chosen(project.settings.document_ids, id)) throw HttpError(404, "Not found");
  const auto record = documents::find_document(db, id);
  // find_document is given only the id, so the project has to be compared here. The other
  // conditions mirror project_documents: a document withdrawn after it was chosen can no longer be
  // downloaded, even through an old link.
  if (!record || record->project_id != project.id || !record->registered || record->obsolete)
    throw HttpError(404, "Not found");
  send_file(request, record->key, record->content_type, record->file_name);
}

// The order matters: portal and project are opened first, then the form must have an address, then
// the fields are checked, and only after that are the limits charged and the mail sent.
void contact(Request& request) {
  auto& exchange = request.exchange;
  auto& db = request.db();
  const auto organisation = open_organisation(db, request.param("organisationId"));
  const auto project = open_project(db, organisation, request.param("projectId"));
  if (project.settings.contact_email.empty())
    throw HttpError(400, "The contact form is not yet configured for this project.");
  const auto body = request.json();
  // The name ends up in the mail's subject and on a line of its own in the text, so it is reduced
  // to a single line. The message below is only trimmed.
  const auto name = single_line(trimmed(body.require_string("name", kMaxNameLength * 2)));
  const auto email = normalise_email(trimmed(body.require_string("email", 320)));
  const auto phone = single_line(trimmed(body.optional_string("phone", kMaxPhoneLength * 2).value_or("")));
  const auto message = trimmed(body.require_string("message", kMaxMessageLength * 2));
  // Emptiness is tested after trimming, so a name made of blanks is refused as missing.
  if (name.empty()) throw HttpError(400, "Name is required");
  if (name.size() > kMaxNameLength) throw HttpError(400, "Name must be at most 200 characters");
  if (!is_valid_email(email)) throw HttpError(400, "Please enter a valid email address");
  if (phone.size() > kMaxPhoneLength) throw HttpError(400, "Phone must be at most 40 characters");
  if (message.empty()) throw HttpError(400, "Message is required");
  if (message.size() > kMaxMessageLength) throw HttpError(400, "Message must be at most 5000 characters");
  // Counted only for messages that would be sent, so a mistyped form does not use up a visitor's turns.
  exchange.state.limiter.take(kContactPerPeer, exchange.request.remote_addr);
  exchange.state.limiter.take(kContactPerProject, project.id);

  std::string text = "A message was sent from the public page of " + project.name + " (" + organisation.name + ").\n\n";
  text += "Name: " + name + "\nEmail: " + email + "\n";
  if (!phone.empty()) text += "Phone: " + phone + "\n";
  text += "\n" + message + "\n";
  // The recipient comes from the project's settings, never from the request. The visitor's own
  // address appears only in the text, and the reply does not reveal where the message went.
  exchange.state.outbox.send(db, OutboxChannel::Email, project.settings.contact_email,
                             "Website enquiry: " + project.name + " - " + name, text);
  reply_success(request.response(), {{"message", "Message Sent"}});
}

// No weather source is connected to this service: the portal shows that no data is available.
void weather(Request& request) {
  auto& db = request.db();
  // The route carries only a project id, so the organisation is found through the project.
  auto row = db.prepare("SELECT p.organisation_id FROM projects p WHERE p.id = ?1 AND p.archived_at IS NULL");
  row.bind_all(request.param("projectId"));
  if (!row.step()) throw HttpError(404, "Not found");
  // Called for its check alone: it throws the 404 when the organisation's portal is disabled, and
  // its result is not needed.
  open_organisation(db, row.text(0));
  reply_success(request.response(), {{"weather", nullptr}});
}

// The settings routes are guarded by scope and permission: viewing needs can_view_tools, saving
// can_manage_tools. The public routes have no such guard, so each handler must itself call
// open_organisation, and open_project where a project is shown, before it answers.
void declare_routes(RouteTable& routes) {
  const std::string organisation_settings_path = "/api/organisation/{organisationId}/tools/public-site/settings";
  const std::string project_settings_path =
      "/api/organisation/{organisationId}/projects/{projectId}/tools/public-site/settings";
  routes.add({.method = "GET", .path = organisation_settings_path, .scope = Scope::Organisation,
              .permission = "can_view_tools", .handler = organisation_settings});
  routes.add({.method = "POST", .path = organisation_settings_path, .scope = Scope::Organisation,
              .permission = "can_manage_tools", .writes = true, .handler = save_organisation_settings});
  routes.add({.method = "GET", .path = project_settings_path, .scope = Scope::Project,
              .permission = "can_view_tools", .handler = project_settings});
  routes.add({.method = "POST", .path = project_settings_path, .scope = Scope::Project,
              .permission = "can_manage_tools", .writes = true, .handler = save_project_settings});

  const std::string organisation_portal_path = "/api/public/organisation-portal/{organisationId}";
  const std::string project_portal_path = "/api/public/project-portal/{organisationId}/{projectId}";
  routes.add({.method = "GET", .path = organisation_portal_path, .scope = Scope::Public, .handler = organisation_portal});
  routes.add({.method = "GET", .path = organisation_portal_path + "/image/{kind}", .scope = Scope::Public,
              .handler = organisation_picture});
  routes.add({.method = "GET", .path = organisation_portal_path + "/documents/{documentId}", .scope = Scope::Public,
              .handler = organisation_document});
  routes.add({.method = "GET", .path = project_portal_path, .scope = Scope::Public, .handler = project_portal});
  routes.add({.method = "GET", .path = project_portal_path + "/image/{kind}", .scope = Scope::Public,
              .handler = project_picture});
  routes.add({.method = "GET", .path = project_portal_path + "/documents/{documentId}", .scope = Scope::Public,
              .handler = project_document});
  routes.add({.method = "POST", .path = project_portal_path + "/contact", .scope = Scope::Public, .writes = true,
              .handler = contact});
  routes.add({.method = "GET", .path = "/api/public/weather/{projectId}", .scope = Scope::Public, .handler = weather});
}

// A namespace-scope object whose construction at program start hands over the name, the migrations
// and the routes; nothing else in this source refers to it.
const ModuleRegistration registered{{.name = "public_portals",
                                     .migrations = {std::begin(kMigrations), std::end(kMigrations)},
                                     .routes = declare_routes}};

}  // namespace
}  // namespace mavoli::service::tools::public_portals
