/*
 * Fills the demonstration tower project with mail by turning a fixed list of seed entries into
 * real mail forms. The list order is the processing order: each entry is resolved to database ids,
 * checked, stored through the mail tool's own functions and then re-dated into the past, and a
 * reply finds its parent among the entries stored before it. One transaction covers all rows,
 * while a separate guard object tracks the attachment files on disk, which the database cannot
 * roll back. The people, the drawings and the status lists must already exist, so this runs after
 * the other demonstration data.
 */
#include "seed/demo_mail.hpp"

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/random_values.hpp"
#include "core/stored_documents.hpp"
#include "core/stored_objects.hpp"
#include "seed/demo_documents.hpp"
#include "tools/directory_scope.hpp"
#include "tools/mail/mail_form.hpp"
#include "tools/mail/mail_store.hpp"

namespace mavoli::service {
namespace {

namespace fs = std::filesystem;
using tools::mail::AttachmentInput;
using tools::mail::MailForm;
using tools::mail::RecipientEntry;

// These addresses are the keys of the people map in seed_demo_mail. Each must belong to a user who
// is a member of the tower project, otherwise seeding stops with an error.
constexpr const char* kDaniel = "daniel.nguyen@harbourside.example";
constexpr const char* kLiam = "liam.oconnor@harbourside.example";
constexpr const char* kJake = "jake.thompson@southerncross-electrical.example";
constexpr const char* kPriya = "priya.sharma@kestrel-structural.example";

// One seeded mail; a subject starting "Re: " answers the mail of the subject it repeats. `documents` is how
// many of the tower's drawings it transmits, `file` the name of a small file it carries ("" for none);
// `parent` is unused (-1).
struct SeedMail {
  // The list below fills these fields by position, so their order is part of its format. A field
  // added in the middle would shift the values of the entries that follow the old order; new ones
  // belong at the end with a default.
  const char* from;
  std::vector<const char*> to;
  std::vector<const char*> cc;
  const char* type;
  const char* subject;
  // HTML source, handed to the form unchanged. One of the drafts leaves it empty.
  const char* body;
  // Counted back from the moment of seeding, so the mail looks equally recent whenever the data is
  // loaded. The list runs from 42 down to 0, which keeps it in chronological order.
  int days_ago;
  int parent = -1;
  // An empty string means no status. This and the other text fields with a "" default must not be
  // null, because seeding reads their first character to test for emptiness.
  const char* status = "";
  const char* response = "";
  int response_due_days = 0;  // after sending
  int documents = 0;
  const char* file = "";
  const char* closed_by = "";  // a later status change to "Closed" by this person
  bool draft = false;
};

// Built on the first call and shared afterwards. The order matters beyond dates: a reply has to
// stand after the mail it answers, and an entry's position also feeds its minute of sending and
// the number on a drawn sketch.
const std::vector<SeedMail>& seed_mails() {
  static const std::vector<SeedMail> mails = {
      {kDaniel, {kPriya}, {kLiam}, "RFI", "Slab edge set-out at grid C4 - Level 12",
       "<p>Priya,</p><p>The slab edge at grid C4 on level 12 is shown 150 mm outside the facade bracket line on "
       "S-201. Please confirm which dimension governs before we set out the edge forms on Thursday.</p>",
       42, -1, "Open", "Approved", 5, 1, "", kPriya},
      {kPriya, {kDaniel}, {kLiam}, "RFI", "Re: Slab edge set-out at grid C4 - Level 12",
       "<p>Daniel,</p><p>The facade bracket line governs. The slab edge dimension on S-201 will be corrected in "
       "revision C; set out 150 mm in from the current edge.</p>",
       41, 0},
      {kJake, {kDaniel}, {kPriya}, "RFI", "Cast-in conduit zones in the level 5 transfer slab",
       "<p>We need to run 4 x 50 mm conduits through the transfer slab near grid F7. Can you confirm the "
       "no-penetration zones around the transfer beams?</p>",
       38, -1, "For Review", "Noted", 7},
      {kDaniel, {kJake}, {kPriya}, "RFI", "Re: Cast-in conduit zones in the level 5 transfer slab",
       "<p>Jake, Priya is checking the zones against the post-tensioning layout. Hold the conduit set-out near F7 "
       "until then.</p>",
       37, 2},
      {kPriya, {kJake, kDaniel}, {}, "RFI", "Re: Re: Cast-in conduit zones in the level 5 transfer slab",
       "<p>Keep conduits at least 600 mm clear of the transfer beam faces and outside the tendon bands shown on "
       "S-305. A marked-up sketch is attached.</p>",
       35, 3, "", "", 0, 0, "Conduit zones sketch.pdf"},
      {kDaniel, {kJake}, {kLiam}, "Instruction", "Relocate temporary switchboard TSB-02",
       "<p>Please relocate temporary switchboard TSB-02 from the level 3 core to the east stair landing by Friday "
       "so the core walls can be poured.</p>",
       33, -1, "Open", "", 0, 0, "TSB-02 new location.pdf", kJake},
      {kJake, {kDaniel}, {kLiam}, "Instruction", "Re: Relocate temporary switchboard TSB-02",
       "<p>Noted. TSB-02 will be relocated on Thursday afternoon; power to the level 3 hoist will be off from 1 pm "
       "to 3 pm.</p>",
       32, 5},
      {kDaniel, {kPriya, kJake}, {kLiam}, "Transmittal", "Transmittal: structural drawings for construction",
       "<p>Please find the current structural drawings for construction attached. Replace all earlier issues on "
       "site.</p>",
       30, -1, "Open", "Noted", 10, 4},
      {kDaniel, {kJake, kPriya}, {}, "Notice", "Notice of delay - tower crane downtime",
       "<p>The tower crane will be out of service for its annual inspection on Tuesday and Wednesday. Deliveries "
       "needing the crane must be rescheduled.</p>",
       28, -1, "Closed"},
      {kLiam, {kPriya}, {kDaniel}, "RFI", "Fire collar details at riser penetrations",
       "<p>The riser penetrations on levels 6 to 10 are larger than the collars specified. Is an alternative "
       "collar or a sleeve detail acceptable?</p>",
       27, -1, "Open", "Approved with Comments", 7, 0, "", kLiam},
      {kPriya, {kLiam}, {kDaniel}, "RFI", "Re: Fire collar details at riser penetrations",
       "<p>A sleeve with an intumescent wrap is acceptable; the certifier must sign off each penetration.</p>",
       25, 9},
      {kDaniel, {kLiam, kJake, kPriya}, {}, "General Correspondence", "Coordination meeting actions - week 18",
       "<p>Actions from this week's coordination meeting:</p><ul><li>Level 12 edge forms - Liam</li><li>Riser "
       "sleeves - Jake</li><li>Transfer slab review - Priya</li></ul>",
       24},
      {kLiam, {kJake}, {kDaniel}, "Instruction", "Stop work: scaffold ties removed on level 9",
       "<p>Scaffold ties were removed on the north face of level 9 to run cable. Stop work on that face until the "
       "ties are reinstated and inspected.</p>",
       22, -1, "For Review"},
      {kJake, {kLiam}, {kDaniel}, "Instruction", "Re: Stop work: scaffold ties removed on level 9",
       "<p>Ties reinstated this morning; the scaffolder has inspected and tagged the face.</p>", 21, 12},
      {kJake, {kDaniel}, {}, "Notice", "Notice of variation: additional GPOs to level 3 tenancy",
       "<p>The tenancy layout issued last week adds 24 double GPOs to level 3. This is a variation to our "
       "subcontract; our quotation follows.</p>",
       20, -1, "Open", "Approved with Comments", 10},
      {kDaniel, {kJake}, {}, "Notice", "Re: Notice of variation: additional GPOs to level 3 tenancy",
       "<p>Noted. Please price the GPOs separately from the data outlets.</p>", 19, 14},
      {kDaniel, {kPriya}, {}, "RFI", "Lift pit waterproofing membrane lap",
       "<p>Please confirm the lap length for the lift pit membrane where it meets the raft slab.</p>", 18, -1,
       "Open", "Approved", 4},
      {kPriya, {kDaniel}, {}, "RFI", "Re: Lift pit waterproofing membrane lap",
       "<p>300 mm minimum lap, primed both faces, as the manufacturer's detail 4.2.</p>", 17, 16},
      {kJake, {kDaniel}, {kPriya}, "Transmittal", "Transmittal: electrical services coordination drawings",
       "<p>Attached are the drawings we coordinated our cable tray routes against. Please check the clashes "
       "marked at grid C4.</p>",
       16, -1, "Open", "", 0, 2},
      {kLiam, {kDaniel}, {}, "General Correspondence", "Hoarding graphics installed",
       "<p>Daniel, the client-approved hoarding graphics are up on the Waterloo Road frontage ahead of the open "
       "day.</p>", 15},
      {kPriya, {kDaniel}, {kLiam}, "RFI", "Precast panel lifting inserts",
       "<p>The precaster proposes 4 t inserts instead of the 5 t shown. Can you send the lifting study?</p>", 14,
       -1, "Open", "Approved", 6, 0, "", kDaniel},
      {kDaniel, {kPriya}, {kLiam}, "RFI", "Re: Precast panel lifting inserts",
       "<p>The lifting study is attached. The panels weigh at most 11 t, so four 4 t inserts work.</p>", 13, 20, "",
       "", 0, 0, "Lifting study.pdf"},
      {kLiam, {kDaniel}, {}, "General Correspondence", "Site access during the open day",
       "<p>Gate 2 will be closed on Saturday for the open day; deliveries through gate 1 only.</p>", 12},
      {kDaniel, {kJake, kLiam}, {}, "Instruction", "Install temporary lighting in stair B",
       "<p>Stair B needs temporary lighting on every landing before the stair is opened to the trades.</p>", 11, -1,
       "Open", "", 0, 0, "", kJake},
      {kJake, {kDaniel}, {kLiam}, "Instruction", "Re: Install temporary lighting in stair B",
       "<p>Done; photo of level 4 landing attached.</p>", 10, 23, "", "", 0, 0, "Stair B level 4.png"},
      {kPriya, {kDaniel, kJake}, {kLiam}, "Notice", "Notice: revised column loads for levels 14 to 18",
       "<p>Column loads for levels 14 to 18 are revised following the plant room change. Updated drawings are "
       "transmitted separately.</p>",
       9, -1, "Open"},
      {kDaniel, {kPriya}, {}, "Transmittal", "Transmittal: architectural set for coordination",
       "<p>For coordination with the revised column loads.</p>", 8, -1, "", "Noted", 14, 3},
      {kJake, {kDaniel}, {}, "RFI", "Switchroom door swing",
       "<p>The switchroom door on level 1 swings into the egress path. Can it be re-hung?</p>", 7, -1, "Open",
       "Approved", 5},
      {kDaniel, {kJake}, {kPriya}, "RFI", "Re: Switchroom door swing",
       "<p>Yes, re-hang it to open outwards into the corridor recess.</p>", 6, 28},
      {kLiam, {kDaniel}, {}, "General Correspondence", "Imported correspondence from the previous system",
       "<p>Imported text follows.</p><img src=x onerror=\"alert('imported')\"><script>alert('imported')</script>"
       "<a href=\"javascript:alert('imported')\">Open the original</a><svg onload=\"alert('imported')\"></svg>",
       5},
      {kDaniel, {kJake, kPriya}, {kLiam}, "General Correspondence", "Level 12 pour - access and timings",
       "<p>The level 12 pour starts at 6 am on Monday. No access to level 12 or the east hoist until 2 pm.</p>", 4},
      {kJake, {kDaniel}, {}, "General Correspondence", "Re: Level 12 pour - access and timings",
       "<p>Understood; our crew will start on level 11.</p>", 3, 30},
      {kPriya, {kDaniel}, {}, "RFI", "Core wall openings on level 15",
       "<p>The services openings in the core on level 15 differ from the structural drawings. Please confirm the "
       "mechanical drawings are current.</p>",
       2, -1, "Open", "Approved", 3},
      {kDaniel, {kLiam}, {}, "Instruction", "Toolbox talk: working near the pour", "<p>Please run the toolbox talk "
       "for all trades before Monday.</p>", 1},
      // Drafts of the demonstration project manager.
      {kDaniel, {kPriya}, {}, "RFI", "Balustrade fixing to the slab edge",
       "<p>Priya, the balustrade supplier asks whether</p>", 0, -1, "", "", 0, 0, "", "", true},
      {kDaniel, {kJake}, {kLiam}, "Instruction", "Make safe the exposed cabling on level 2", "", 0, -1, "", "", 0, 0,
       "", "", true},
      {kDaniel, {}, {}, "Transmittal", "Transmittal: revised structural set", "<p>Attached for construction.</p>", 0,
       -1, "", "", 0, 2, "", "", true},
      {kDaniel, {kLiam}, {}, "General Correspondence", "Monthly report notes", "<p>Progress this month:</p>", 0, -1,
       "", "", 0, 0, "Monthly photos.png", "", true},
  };
  return mails;
}

// Undoes file writes when seeding fails. Paths are collected as files are written, and the
// destructor removes them unless keep() was called first.
class SeedFiles {
 public:
  explicit SeedFiles(const FileStore& objects) : objects_(objects) {}
  // A copy would hold the same paths and delete the files a second time, possibly after the
  // original had been told to keep them.
  SeedFiles(const SeedFiles&) = delete;
  ~SeedFiles() {
    if (kept_) return;
    std::error_code ignored;
    // The overload with an error code does not throw. That matters in a destructor that may run
    // while another exception is unwinding, where a second one would end the program. A file that
    // cannot be removed is passed over and the loop goes on.
    for (const auto& path : written_) fs::remove(path, ignored);
  }
  void write(const std::string& key, const std::string& bytes) {
    // The key is a relative path below the store's root, and the same key is recorded in the
    // database, so the two must match for the file to be found again.
    const auto path = objects_.root() / key;
    fs::create_directories(path.parent_path());
    // Binary mode keeps the PDF and PNG bytes as they are on platforms that would otherwise
    // translate line endings.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
    written_.push_back(path);
  }
  // To be called after the commit, when the database rows that name the files are permanent.
  void keep() { kept_ = true; }

 private:
  // Held by reference, so the store must outlive this object.
  const FileStore& objects_;
  std::vector<fs::path> written_;
  bool kept_ = false;
};

// The ids a mail needs for one person, looked up once per address and then used for both senders
// and recipients.
struct Member {
  std::string user_id;
  std::string member_id;
  std::string organisation_id;
};

// Finds a list entry by its display name and returns its id. A missing entry is an error instead
// of an empty result, so a misspelt type, status or response in the seed list stops the whole
// load.
std::string entry_named(Connection& db, const std::string& organisation_id, const std::string& project_id,
                        const std::string& list, const std::string& name) {
  // The join restricts the search to entries switched on for this project; one that exists in the
  // organisation but is not activated there counts as missing.
  const auto id = db.single_text(
      "SELECT e.id FROM tool_template_entries e JOIN project_template_activations a ON a.entry_id = e.id "
      "AND a.project_id = ?2 WHERE e.organisation_id = ?1 AND e.list = ?3 AND e.name = ?4",
      organisation_id, project_id, list, name);
  if (!id) throw std::runtime_error("the demonstration mail lists lack " + name);
  return *id;
}

}  // namespace

Status seed_demo_mail(Connection& db, const FileStore& objects) {
  try {
    // Declared before the transaction, so it is destroyed after it: on failure the database work
    // ends first and the files go afterwards.
    SeedFiles files(objects);
    Transaction transaction(db);
    // The tower is not looked up by name: it is the alphabetically first project, not archived, of
    // the organisation with this mail prefix. Renaming or adding projects there can change which
    // one receives the mail.
    auto row = db.prepare(
        "SELECT p.id, p.organisation_id, p.name FROM projects p JOIN organisations o ON o.id = p.organisation_id "
        "WHERE p.archived_at IS NULL AND o.mail_prefix = 'HBC' ORDER BY p.name LIMIT 1");
    if (!row.step()) throw std::runtime_error("the demonstration tower is missing");
    ProjectAccess tower;
    tower.id = row.text(0);
    tower.organisation_id = row.text(1);
    tower.name = row.text(2);

    // Transmittals have their own type at Harbourside.
    const auto transmittal = random_uuid();
    db.run(
        "INSERT INTO tool_template_entries (id, organisation_id, list, name, description, prefix, position) "
        "VALUES (?1, ?2, 'mail_types', 'Transmittal', 'Documents issued to others', 'TRN', 10)",
        transmittal, tower.organisation_id);
    // The activation is needed as well as the entry, because entry_named finds only entries
    // activated for the project and the transmittals below look up this type by name.
    db.run("INSERT INTO project_template_activations (project_id, entry_id) VALUES (?1, ?2)", tower.id, transmittal);

    // Keyed by address, so the seed list can name people without knowing their ids. Looking up an
    // address that is not in the map throws, which ends the load like any other error.
    std::map<std::string, Member> people;
    for (const auto* email : {kDaniel, kLiam, kJake, kPriya}) {
      // The organisation id comes from the person's own membership row, not from the tower, since
      // the correspondents work for different firms.
      auto member = db.prepare(
          "SELECT u.id, om.id, om.organisation_id FROM users u JOIN project_members pm ON pm.user_id = u.id "
          "AND pm.project_id = ?2 JOIN organisation_members om ON om.id = " +
          std::string(tools::kShownOrganisationMember) + " WHERE u.email = ?1");
      member.bind_all(std::string(email), tower.id);
      if (!member.step()) throw std::runtime_error(std::string("not on the tower: ") + email);
      people[email] = {member.text(0), member.text(1), member.text(2)};
    }
    // Current PDF documents of the tower, sorted by number with the newest entry of a number
    // first. The sorting makes the handing out of drawings below repeatable.
    const auto drawings = db.rows(
        "SELECT d.document_id, s.file_name FROM document_register d JOIN stored_documents s ON s.id = d.document_id "
        "WHERE d.project_id = ?1 AND d.obsolete = 0 AND s.content_type = 'application/pdf' "
        "ORDER BY d.document_number, d.created_at DESC",
        [](const Statement& r) { return std::pair{r.text(0), r.text(1)}; }, tower.id);

    // Read once, so that all dates below are offsets from the same moment and keep their distances
    // however long the loading takes.
    const auto now = system_now();
    const auto& mails = seed_mails();
    // Runs parallel to the seed list: the id at a position belongs to the seed entry at that
    // position. Every pass of the loop either adds one id or throws, so all earlier positions are
    // filled when a reply looks for its parent.
    std::vector<std::string> ids;
    // Carried across mails so that each transmittal continues where the last one stopped instead
    // of starting again at the first drawing.
    std::size_t next_drawing = 0;
    for (std::size_t index = 0; index < mails.size(); ++index) {
      const auto& seed = mails[index];
      MailForm form;
      form.mail_type = entry_named(db, tower.organisation_id, tower.id, "mail_types", seed.type);
      // Pairs each target list with its source so one loop body serves both. The pairs hold
      // pointers, because copies of the lists would take the entries and leave the form empty.
      for (const auto& [list, emails] : {std::pair{&form.to, &seed.to}, std::pair{&form.cc, &seed.cc}}) {
        for (const auto* email : *emails) {
          const auto& person = people.at(email);
          // The member id comes before the user id here, the reverse of their order in Member.
          // Both are strings, so a swap would compile unnoticed.
          list->push_back(RecipientEntry{email, person.member_id, person.user_id, person.organisation_id});
        }
      }
      form.subject = seed.subject;
      form.body = seed.body;
      // Looked up only when the seed names a status; with an empty one the form's field stays as
      // it was created.
      if (*seed.status) form.status = entry_named(db, tower.organisation_id, tower.id, "mail_statuses", seed.status);
      if (*seed.response) {
        form.response = entry_named(db, tower.organisation_id, tower.id, "mail_responses", seed.response);
        // The due date counts from the day of the mail, not from today, and the cut to ten
        // characters keeps the date without the time. A mail sent 8 days ago with 14 days to
        // respond is due 6 days from now; one sent 42 days ago with 5 days was due 37 days ago.
        form.response_date = iso_utc(now - seed.days_ago * 86400 + seed.response_due_days * 86400).substr(0, 10);
      }
      // A reply answers the latest earlier mail of the subject it repeats.
      if (const std::string subject = seed.subject; subject.starts_with("Re: ")) {
        // The test comes before the decrement, so the body sees index - 1 down to 0, and the first
        // entry runs no pass at all, without the unsigned counter wrapping into use. Searching
        // backwards makes the nearest match win.
        for (std::size_t earlier = index; earlier-- > 0;) {
          // One "Re: " is four characters, and exactly one is removed. A subject starting "Re: Re:
          // " therefore matches the first reply, not the opening mail, and the thread becomes a
          // chain of three.
          if (mails[earlier].subject == subject.substr(4)) {
            form.parent_id = ids.at(earlier);
            break;
          }
        }
        // Catches a reply whose subject differs from its original even by one character, or that
        // was placed before it.
        if (!form.parent_id) throw std::runtime_error("no mail answered by " + subject);
      }
      // With no drawings the loop does not run, which also keeps the remainder below from dividing
      // by zero. The mail is then stored without document attachments.
      for (int d = 0; d < seed.documents && !drawings.empty(); ++d) {
        // The remainder starts again at the first drawing when the register has fewer than the
        // mails ask for. The first RFI takes position 0 and the structural transmittal takes 1 to
        // 4; with only three drawings those four would be 1, 2, 0 and 1.
        const auto& [document_id, file_name] = drawings[next_drawing++ % drawings.size()];
        // A reference to a register document carries its id and leaves size, content type and key
        // empty. A local file, further down, fills those three and leaves the document id empty.
        form.attachments.push_back(
            AttachmentInput{"document-reference", "Document: " + file_name, std::nullopt, std::nullopt, std::nullopt,
                            document_id});
      }
      const auto& sender = people.at(seed.from);
      if (*seed.file) {
        const std::string name = seed.file;
        // The extension alone decides what is drawn, stored and declared as the type: .png gives a
        // picture, any other name a PDF.
        const bool picture = name.ends_with(".png");
        // Cutting four characters removes the extension, so the name without it becomes the
        // caption or sheet title. The position gives the sketch its number: the entry at position
        // 4 is drawn as SK-104.
        const auto bytes = picture ? draw_site_png(name.substr(0, name.size() - 4), static_cast<int>(index))
                                   : draw_sheet_pdf({tower.name, "SK-" + std::to_string(100 + index),
                                                     name.substr(0, name.size() - 4), "A", "", "NTS", 1, 0, {}});
        // The random key prevents clashes between files of the same name; the readable name is
        // kept separately in the document record and on the attachment.
        const auto key = "mail-attachments/" + random_uuid() + (picture ? ".png" : ".pdf");
        files.write(key, bytes);
        // Filed under the tower's organisation and project with the sender as its user, even when
        // the sender works for another firm.
        StoredObject object{key, tower.organisation_id, tower.id, sender.user_id, bytes.size(),
                            picture ? "image/png" : "application/pdf"};
        record_stored_object(db, object);
        record_stored_document(db, object, name);
        form.attachments.push_back(AttachmentInput{"local", name, static_cast<std::int64_t>(bytes.size()),
                                                   object.content_type, key, std::nullopt});
      }
      std::vector<tools::mail::FormMessage> messages;
      // The seed passes through the form check as well, and any message ends the load. The flag is
      // false for drafts, some of which are unfinished: one has no recipients and another no body.
      // The same flag goes to store_mail, so checking and storing agree on what is a draft.
      tools::mail::check_form_in_project(db, tower, nullptr, form, !seed.draft, messages);
      if (!messages.empty()) throw std::runtime_error(std::string(seed.subject) + ": " + messages.front().message);
      const auto author = tools::mail::author_in_project(db, tower, sender.user_id);
      const auto stored = tools::mail::store_mail(db, tower, author, form, !seed.draft, std::nullopt, nullptr);
      ids.push_back(stored.id);

      // Dated as written: spread over the weeks before today, in the morning of each day.
      const auto sent = iso_utc(now - seed.days_ago * 86400 - 6 * 3600 + static_cast<std::int64_t>(index) * 60);
      // The times are overwritten after storing to place the mail in the past. The CASE has no
      // ELSE and so yields NULL for a draft, which has not been sent.
      db.run(
          "UPDATE mail_items SET created_at = ?2, modified_at = ?2, sent_at = CASE WHEN is_draft = 0 THEN ?2 END "
          "WHERE id = ?1",
          stored.id, sent);
      // Moves the status history along with the mail. This has to happen before the closing entry
      // is inserted below, because it sets one time on all history rows of the mail.
      db.run("UPDATE mail_status_changes SET created_at = ?2 WHERE mail_item_id = ?1", stored.id, sent);
      if (*seed.closed_by) {
        const auto closed = entry_named(db, tower.organisation_id, tower.id, "mail_statuses", "Closed");
        // Two days after the day of the mail: the first RFI, 42 days old, is closed 40 days ago.
        const auto when = iso_utc(now - seed.days_ago * 86400 + 2 * 86400);
        db.run("UPDATE mail_items SET status_id = ?2 WHERE id = ?1", stored.id, closed);
        // The mail row holds just the current status, so the change also needs its own history
        // row, credited to the person who closed it and not to the sender.
        db.run(
            "INSERT INTO mail_status_changes (mail_item_id, status_id, status_name, user_id, created_at) "
            "VALUES (?1, ?2, 'Closed', ?3, ?4)",
            stored.id, closed, people.at(seed.closed_by).user_id, when);
      }
    }

    // The project manager's signatures and a text template.
    const auto daniel = people.at(kDaniel).user_id;
    // Both ids are made up front because the rows for the defaults refer to them after the
    // signatures are inserted.
    const auto formal = random_uuid();
    const auto short_one = random_uuid();
    db.run("INSERT INTO mail_signatures (id, user_id, name, content) VALUES (?1, ?2, 'Formal', ?3)", formal, daniel,
           "<p>Kind regards,</p><p><strong>Daniel Nguyen</strong><br>Project Manager<br>Harbourside Constructions"
           "<br>0412 555 018</p>");
    db.run("INSERT INTO mail_signatures (id, user_id, name, content) VALUES (?1, ?2, 'Short', ?3)", short_one,
           daniel, "<p>Thanks,<br>Daniel</p>");
    // One default for each kind of mail: the formal signature for new mail, the short one for
    // replies and forwards.
    db.run("INSERT INTO mail_signature_defaults (user_id, kind, signature_id) VALUES (?1, 'new', ?2)", daniel, formal);
    db.run("INSERT INTO mail_signature_defaults (user_id, kind, signature_id) VALUES (?1, 'reply', ?2)", daniel,
           short_one);
    db.run("INSERT INTO mail_signature_defaults (user_id, kind, signature_id) VALUES (?1, 'forward', ?2)", daniel,
           short_one);
    db.run(
        "INSERT INTO mail_personal_text_templates (id, user_id, name, description, content) VALUES (?1, ?2, "
        "'Request for response', 'Asks for an answer by the due date', ?3)",
        random_uuid(), daniel,
        "<p>Please review the attached and respond by the due date shown above so the works are not delayed.</p>");
    transaction.commit();
    // Stays after the commit: if committing throws, this line is not reached and the files are
    // removed along with the lost rows.
    files.keep();
  } catch (const std::exception& error) {
    // By the time this runs, unwinding has already destroyed the transaction and the file guard,
    // so the error is returned after the clean-up.
    return Error{std::string("demonstration mail not loaded: ") + error.what()};
  }
  return done();
}

}  // namespace mavoli::service
