/*
 * Draws and stores demonstration documents: PDF sheets, site photographs, a workbook and a CSV
 * file, each with its row in the document register. Whatever the kind, the path is the same: the
 * bytes are produced in memory, store_file writes them and records the stored object and document,
 * and insert_entry adds the register row under the returned id. list_entry supplies the ids of
 * types, statuses and disciplines, making those that do not exist yet. Each seeding function pairs
 * a Transaction with a SeedFiles and must commit the first before calling keep() on the second, or
 * the files are removed again. seed_demo_documents reports a failure as an Error, while the
 * benchmark and single-document functions let the exception through.
 */
#include "seed/demo_documents.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include <sodium.h>
#include <zip.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "core/clock.hpp"
#include "core/random_values.hpp"
#include "core/stored_documents.hpp"
#include "core/stored_objects.hpp"
#include "seed/demo_annotations.hpp"

namespace mavoli::service {
namespace {

namespace fs = std::filesystem;

// --- drawing ------------------------------------------------------------------------------------------------

constexpr double kPageWidth = 595;   // A4 landscape at half scale: small, quick to draw and to send
constexpr double kPageHeight = 421;

// The write callback for both the PDF and the PNG output. Cairo hands over the data in pieces, so
// each call appends; closure must point to a std::string that stays in place until the surface has
// been finished or the image written.
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// x and y give the left end of the baseline, not the top of the letters. The text takes whatever
// colour is current, and is copied into a std::string because Cairo needs a terminating zero that
// a string_view does not promise.
void text_at(cairo_t* cr, double x, double y, double size, std::string_view text, bool bold = false) {
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, std::string(text).c_str());
}

void title_block(cairo_t* cr, const DrawingSheet& sheet, int page) {
  // The box spans 365 to 580 across and 311 to 406 down, which leaves 3 points to the page frame
  // at 583 and 409. Its left edge is also that of the notes column.
  const double x = kPageWidth - 230, y = kPageHeight - 110, w = 215, h = 95;
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, x, y, w, h);
  cairo_stroke(cr);
  // Rules between the rows, measured from the top of the box. The text baselines below are set to
  // fall just above them, for example 13 above the rule at 18 and 52 above the one at 58, so the
  // two sets of numbers have to move together.
  for (const double row : {18.0, 40.0, 58.0, 76.0}) {
    cairo_move_to(cr, x, y + row);
    cairo_line_to(cr, x + w, y + row);
  }
  // The divider starts at the third rule, so only the two lowest rows are split, into revision and
  // date and into scale and sheet count.
  cairo_move_to(cr, x + 120, y + 58);
  cairo_line_to(cr, x + 120, y + h);
  cairo_stroke(cr);
  text_at(cr, x + 4, y + 13, 8, sheet.project, true);
  text_at(cr, x + 4, y + 28, 6, "TITLE");
  // Cuts the title to 44 bytes to keep it within the box: "General Arrangement Plan - Typical
  // Office Floor" has 47 and is printed up to "Office Fl".
  text_at(cr, x + 4, y + 37, 8, sheet.title.substr(0, 44), true);
  text_at(cr, x + 4, y + 52, 8, "DRAWING No. " + sheet.number, true);
  text_at(cr, x + 4, y + 70, 7, "REV " + sheet.revision);
  text_at(cr, x + 124, y + 70, 7, "DATE " + sheet.date);
  text_at(cr, x + 4, y + 88, 7, "SCALE " + sheet.scale);
  text_at(cr, x + 124, y + 88, 7,
          "SHEET " + std::to_string(page) + " OF " + std::to_string(sheet.pages));
}

// Line work: a structural grid and rooms whose layout moves with the revision, so each revision looks different.
void line_work(cairo_t* cr, const DrawingSheet& sheet, int page) {
  // Gives 3 to 6 bays. Variant 0 has 4 on page 1 and 5 on page 2; variant 1 already has 5 on page
  // 1, so both the revision and the page change the grid.
  const int bays = 3 + (sheet.variant + page) % 4;
  const double left = 40, top = 40, width = kPageWidth - 300, height = kPageHeight - 120;
  cairo_set_source_rgb(cr, 0.55, 0.55, 0.6);
  cairo_set_line_width(cr, 0.4);
  const double dashes[] = {6, 3};
  cairo_set_dash(cr, dashes, 2, 0);
  // The loop includes the last index because n bays need n + 1 lines. The labels are drawn while
  // the lines are still waiting in the path; showing text leaves them there, and the one stroke
  // after both loops draws the whole grid.
  for (int i = 0; i <= bays; ++i) {
    const double gx = left + width * i / bays;
    cairo_move_to(cr, gx, top - 10);
    cairo_line_to(cr, gx, top + height + 10);
    char label[4];
    std::snprintf(label, sizeof label, "%d", i + 1);
    text_at(cr, gx - 2, top - 14, 6, label);
  }
  for (int j = 0; j <= 3; ++j) {
    const double gy = top + height * j / 3;
    cairo_move_to(cr, left - 10, gy);
    cairo_line_to(cr, left + width + 10, gy);
    text_at(cr, left - 20, gy + 2, 6, std::string(1, static_cast<char>('A' + j)));
  }
  cairo_stroke(cr);
  // Dashes belong to the drawing context and stay in force, so without this reset the walls, and
  // the frame and title block of later pages, would be dashed as well.
  cairo_set_dash(cr, nullptr, 0, 0);
  cairo_set_source_rgb(cr, 0.1, 0.15, 0.35);
  cairo_set_line_width(cr, 1.6);
  cairo_rectangle(cr, left, top, width, height);
  cairo_stroke(cr);
  cairo_set_line_width(cr, 0.8);
  for (int i = 0; i < bays; ++i) {
    // Each room stands 6 points clear of the grid lines on both sides, hence the 12 taken off its
    // width below.
    const double rx = left + width * i / bays + 6;
    // The top edge steps between 48, 60 and 72, and the height between 140.5 and 121.5. No room
    // reaches below 212.5, so the revision cloud further down stays clear of them.
    const double ry = top + 8 + ((i + sheet.variant) % 3) * 12;
    cairo_rectangle(cr, rx, ry, width / bays - 12, height / 2 - 10 - ((i * 7 + sheet.variant * 5) % 20));
  }
  cairo_stroke(cr);
  // A cloud around what changed in this revision.
  if (sheet.variant > 0) {
    cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
    // Puts the cloud in the middle of one bay. Variant 1 on page 1 has 5 bays, so the centre is 40
    // + 295 * 1.5 / 5 = 128.5. The first revision, variant 0, has nothing to mark and gets no
    // cloud.
    const double cx = left + width * ((sheet.variant % bays) + 0.5) / bays, cy = top + height * 0.72;
    // Twelve small circles at every 30 degrees of an ellipse. Each begins a new sub-path, as
    // cairo_arc would otherwise draw a line from the end of the previous circle to the start of
    // the next.
    for (int k = 0; k < 12; ++k) {
      const double a = k * M_PI / 6;
      cairo_new_sub_path(cr);
      cairo_arc(cr, cx + 34 * std::cos(a), cy + 20 * std::sin(a), 7, 0, 2 * M_PI);
    }
    cairo_stroke(cr);
    text_at(cr, cx - 8, cy + 3, 8, sheet.revision, true);
  }
}

void notes(cairo_t* cr, const DrawingSheet& sheet) {
  const double x = kPageWidth - 230;
  // The running baseline: each piece of text moves it down, so notes added to the list push the
  // reference documents down with them.
  double y = 40;
  cairo_set_source_rgb(cr, 0, 0, 0);
  text_at(cr, x, y, 8, "NOTES", true);
  y += 12;
  const std::string lines[] = {
      "1. Do not scale. Use figured dimensions only.",
      "2. Read with all relevant drawings and specifications.",
      "3. Revision " + sheet.revision + " issued " + sheet.date + ".",
  };
  for (const auto& line : lines) {
    text_at(cr, x, y, 6.5, line);
    y += 10;
  }
  if (!sheet.references.empty()) {
    text_at(cr, x, y + 4, 7, "REFERENCE DOCUMENTS", true);
    y += 16;
    for (const auto& reference : sheet.references) {
      text_at(cr, x + 6, y, 6.5, "- " + reference);
      y += 10;
    }
  }
}

// --- storing ------------------------------------------------------------------------------------------------

// Seeding writes a fresh store, so files are written plainly (no sync per file) and removed again if the seed
// fails part-way.
class SeedFiles {
 public:
  explicit SeedFiles(const FileStore& objects) : objects_(objects) {}
  SeedFiles(const SeedFiles&) = delete;
  // Also runs while an exception is on its way out, so removal uses the error_code form, which
  // reports a failure instead of throwing. Only the files are removed; directories made for them
  // stay.
  ~SeedFiles() {
    if (kept_) return;
    std::error_code ignored;
    for (const auto& path : written_) fs::remove(path, ignored);
  }
  void write(const std::string& key, std::string_view bytes) {
    // The key becomes a path below the store's root, so it is checked before any directory or file
    // is made from it.
    if (!FileStore::is_valid_key(key)) throw std::runtime_error("invalid seed key " + key);
    const auto path = objects_.root() / key;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
    written_.push_back(path);
  }
  // Call this only after the transaction has committed. From then on the destructor leaves the
  // files alone.
  void keep() { kept_ = true; }

 private:
  const FileStore& objects_;
  std::vector<fs::path> written_;
  // False from the start, so an early return or an exception removes the files without any further
  // step.
  bool kept_ = false;
};

std::string key_for(std::string_view file_name) {
  // The random part keeps files of the same name apart, for instance when the same project is
  // seeded into one store twice.
  return "documents/" + random_hex(10) + "-" + std::string(file_name);
}

// Stores the bytes as a project's file and its stored document; the document's id.
std::string store_file(Connection& db, SeedFiles& files, const std::string& organisation_id,
                       const std::string& project_id, const std::string& uploader_id, const std::string& file_name,
                       const std::string& content_type, std::string_view bytes) {
  const auto key = key_for(file_name);
  // The file is written before the rows that name it. If recording them throws, the caller's
  // SeedFiles still knows the path and removes the file.
  files.write(key, bytes);
  StoredObject object{key, organisation_id, project_id, uploader_id, bytes.size(), content_type};
  record_stored_object(db, object);
  return record_stored_document(db, object, file_name).id;
}

// The id of `name` in `list` for the project: the organisation's entry switched on for the project, made
// (and switched on) when the organisation has none of that name.
std::string list_entry(Connection& db, const std::string& organisation_id, const std::string& project_id,
                       std::string_view list, std::string_view name, std::optional<std::string_view> style = {}) {
  // Looks among the organisation's entries and this project's own. The sort puts an organisation
  // entry, where the test gives 0, ahead of a project entry of the same name.
  auto id = db.single_text(
      "SELECT id FROM tool_template_entries WHERE organisation_id = ?1 AND list = ?2 AND name = ?3 AND "
      "(project_id IS NULL OR project_id = ?4) ORDER BY project_id IS NOT NULL LIMIT 1",
      organisation_id, list, name, project_id);
  if (!id) {
    id = random_uuid();
    // The new entry goes to the end of the organisation's list: with three entries at positions 0
    // to 2, the count gives position 3.
    const auto position = db.single_integer(
        "SELECT count(*) FROM tool_template_entries WHERE organisation_id = ?1 AND list = ?2 AND project_id IS NULL",
        organisation_id, list);
    db.run(
        "INSERT INTO tool_template_entries (id, organisation_id, list, name, style, position) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        *id, organisation_id, list, name, style ? std::optional<std::string>(std::string(*style)) : std::nullopt,
        position.value_or(0));
  }
  // Only an organisation-wide entry gets an activation row; for a project's own entry the EXISTS
  // test fails and nothing is inserted. The conflict clause lets callers ask for the same name
  // over and over, as the loops below do for disciplines.
  db.run("INSERT INTO project_template_activations (project_id, entry_id) SELECT ?1, ?2 WHERE EXISTS ("
         "SELECT 1 FROM tool_template_entries WHERE id = ?2 AND project_id IS NULL) "
         "ON CONFLICT (project_id, entry_id) DO NOTHING",
         project_id, *id);
  return *id;
}

// Filled by position from braced lists, and every field is a string, so two values in the wrong
// order still compile. A new field belongs at the end, or each of those lists has to change with
// it.
struct Entry {
  std::string document_id, organisation_id, project_id, number, title, revision, revision_date, type_id, status_id,
      discipline_id, notes, author_organisation_id, created_by, created_at;
};

// created_at is bound once and used for modified_at too, so a seeded row looks unmodified. The
// entries are marked as registered at once.
void insert_entry(Connection& db, const Entry& e) {
  db.run(
      "INSERT INTO document_register (document_id, organisation_id, project_id, document_number, title, revision, "
      "revision_date, type_id, status_id, discipline_id, notes, author_organisation_id, registered, created_by, "
      "created_at, modified_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, 1, ?13, ?14, ?14)",
      e.document_id, e.organisation_id, e.project_id, e.number, e.title, e.revision, e.revision_date, e.type_id,
      e.status_id, e.discipline_id, e.notes, e.author_organisation_id, e.created_by, e.created_at);
}

// Turns 2026-03-04T... into "04 Mar 2026". The fixed offsets rely on iso_utc starting with
// YYYY-MM-DD; months count from 1 and the table from 0, hence the subtraction.
std::string printed_date(std::int64_t unix_seconds) {
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const auto iso = iso_utc(unix_seconds);  // 2026-03-04T...
  const int month = std::stoi(iso.substr(5, 2));
  return iso.substr(8, 2) + " " + kMonths[month - 1] + " " + iso.substr(0, 4);
}

std::string iso_millis(std::int64_t unix_seconds) {
  auto text = iso_utc(unix_seconds);
  // Keeps the date and time to the second, 19 characters, and puts a zero fraction after it, so
  // the result has the same length for every stamp and sorts by time as plain text.
  return text.substr(0, 19) + ".000Z";
}

// --- the demonstration register -----------------------------------------------------------------------------

struct Discipline {
  const char* name;
  // The middle part of the document number, as in the ARC of "DOC-ARC-DWG-101".
  const char* code;
  const char* author;  // organisation key: harbourside, kestrel, southern-cross
  // The wording and the order both count. "Specification", "Report" or "Schedule" in a title
  // decides the document's type, the position gives its number, and the first title is the only
  // one used for projects other than the main one.
  std::vector<const char*> titles;
};

// A static table, so pointers to its elements, such as the one each Planned keeps, stay valid.
// Reordering it changes the numbers, revision counts and scales drawn from the running counter,
// and which documents are withdrawn or shared at the end of the seeding.
const std::vector<Discipline>& disciplines() {
  static const std::vector<Discipline> all = {
      {"Architecture", "ARC", "harbourside",
       {"General Arrangement Plan - Ground Floor", "General Arrangement Plan - Level 1",
        "General Arrangement Plan - Typical Office Floor", "Building Elevations - North and East",
        "Building Elevations - South and West", "Building Sections A-A and B-B", "Facade Details - Curtain Wall",
        "Door and Window Schedule", "Reflected Ceiling Plan - Level 1"}},
      {"Structural", "STR", "kestrel",
       {"Structural Notes and Legend", "Piling Layout Plan", "Basement Slab Layout", "Level 1 Slab Reinforcement",
        "Core Wall Elevations", "Transfer Beam Details", "Steel Roof Framing Plan", "Structural Design Report"}},
      {"Civil", "CIV", "harbourside",
       {"Site Works and Stormwater Plan", "Bulk Earthworks Plan", "Driveway Long Sections",
        "Erosion and Sediment Control Plan", "Civil Specification"}},
      {"Mechanical", "MEC", "harbourside",
       {"Mechanical Services Legend", "HVAC Layout - Level 1", "Plant Room Layout", "Ductwork Riser Schematic",
        "Mechanical Equipment Schedule", "Mechanical Services Specification"}},
      {"Electrical", "ELE", "southern-cross",
       {"Electrical Services Legend", "Lighting Layout - Ground Floor", "Power Layout - Level 1",
        "Main Switchboard Single Line Diagram", "Distribution Board Schedule", "Cable Tray Layout - Basement",
        "Electrical Services Specification", "Emergency Lighting Layout"}},
      {"Hydraulic", "HYD", "harbourside",
       {"Hydraulic Services Legend", "Sanitary Drainage Plan - Ground Floor", "Water Services Riser Diagram",
        "Rainwater Harvesting Details", "Hydraulic Services Specification"}},
      {"Fire Services", "FIR", "harbourside",
       {"Fire Services Layout - Basement", "Sprinkler Layout - Level 1", "Fire Hydrant Schematic",
        "Fire Engineering Report", "Smoke Detection Layout - Ground Floor"}},
      {"Landscape", "LAN", "harbourside",
       {"Landscape Concept Plan", "Planting Schedule", "Paving and Hardscape Details", "Street Tree Plan"}},
  };
  return all;
}

struct Person {
  std::string user_id;
  std::string organisation_id;
};

// Someone who belongs to several organisations is taken as a member of one they administer, if
// there is one. The result is empty when no user with a membership has this address.
std::optional<Person> person(Connection& db, std::string_view email) {
  return db.row(
      "SELECT u.id, om.organisation_id FROM users u JOIN organisation_members om ON om.user_id = u.id "
      "WHERE u.email = ?1 ORDER BY om.is_admin DESC LIMIT 1",
      [](Statement& row) { return Person{row.text(0), row.text(1)}; }, email);
}

// Drawn PDFs are the same for every seeding in one process (the tests seed many services), so each is drawn
// once.
std::string cached_pdf(const DrawingSheet& sheet) {
  static std::mutex mutex;
  static std::map<std::string, std::string> drawn;
  // Title, scale, page count, variant and references are not in the key, so these four fields have
  // to determine them. The date is part of the printed sheet, which is why a seeding on another
  // day draws anew.
  const auto key = sheet.project + "\n" + sheet.number + "\n" + sheet.revision + "\n" + sheet.date;
  {
    // The lock covers the lookup and not the drawing, so threads can draw different sheets at the
    // same time. Two may draw the same sheet; emplace then keeps the first one stored and both
    // callers get a copy of that.
    std::lock_guard lock(mutex);
    if (const auto it = drawn.find(key); it != drawn.end()) return it->second;
  }
  auto bytes = draw_sheet_pdf(sheet);
  std::lock_guard lock(mutex);
  return drawn.emplace(key, std::move(bytes)).first->second;
}

// A small workbook: one sheet of rows, strings inline.
std::string build_xlsx(const std::vector<std::vector<std::string>>& rows) {
  // Each character is handled once, so the ampersand of an entity just written is not escaped
  // again. Quotes can stay as they are because the text goes between tags, not into an attribute.
  const auto escape = [](const std::string& text) {
    std::string out;
    for (const char c : text) {
      if (c == '&') out += "&amp;";
      else if (c == '<') out += "&lt;";
      else if (c == '>') out += "&gt;";
      else out += c;
    }
    return out;
  };
  std::string sheet =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    sheet += "<row r=\"" + std::to_string(r + 1) + "\">";
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      // Row 0, column 1 becomes "B1". A single letter covers 26 columns; the schedule built here
      // uses four.
      const auto cell = std::string(1, static_cast<char>('A' + c)) + std::to_string(r + 1);
      // An inline string keeps the text in the cell itself, so the package needs no shared strings
      // part.
      sheet += "<c r=\"" + cell + "\" t=\"inlineStr\"><is><t>" + escape(rows[r][c]) + "</t></is></c>";
    }
    sheet += "</row>";
  }
  sheet += "</sheetData></worksheet>";
  // The parts refer to each other by name: the root relationships lead to the workbook, whose
  // sheet entry uses rId1, which the workbook's relationships resolve to sheet1.xml. Renaming one
  // of them means changing its references and its content type entry too.
  const std::map<std::string, std::string> parts = {
      {"[Content_Types].xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
       "<Override PartName=\"/xl/workbook.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
       "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>"},
      {"_rels/.rels",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" "
       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
       "Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
       "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
       "<sheets><sheet name=\"Schedule\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" "
       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
       "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml", sheet},
  };
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = buffer ? zip_open_from_source(buffer, ZIP_TRUNCATE, &error) : nullptr;
  if (archive == nullptr) throw std::runtime_error("cannot build the workbook");
  // zip_close gives up the archive's hold on the buffer. This extra reference keeps the buffer
  // alive so the finished bytes can be read, and zip_source_free below releases it.
  zip_source_keep(buffer);
  for (const auto& [name, text] : parts) {
    // The last argument, 0, leaves ownership of the text here, and libzip reads it only at
    // zip_close. The map therefore has to outlive the archive; a temporary string in its place
    // would be gone by then.
    zip_source_t* part = zip_source_buffer(archive, text.data(), text.size(), 0);
    if (part == nullptr || zip_file_add(archive, name.c_str(), part, ZIP_FL_ENC_UTF_8) < 0)
      throw std::runtime_error("cannot build the workbook");
  }
  // The archive is written at this point, so errors in compressing or storing the parts show up
  // here and not when they were added.
  if (zip_close(archive) != 0) throw std::runtime_error("cannot build the workbook");
  std::string bytes;
  zip_stat_t stat;
  if (zip_source_stat(buffer, &stat) == 0 && zip_source_open(buffer) == 0) {
    bytes.resize(stat.size);
    zip_source_read(buffer, bytes.data(), stat.size);
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  // A buffer that could not be measured or opened leaves bytes empty, and this turns that into an
  // error.
  if (bytes.empty()) throw std::runtime_error("cannot build the workbook");
  return bytes;
}

std::string sha256_hex(std::string_view text) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  // Two digits for each of the 32 bytes and one place for the zero that sodium_bin2hex adds; the
  // returned text has 64 characters.
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

// Four series with four steps each. Planned::series is a remainder of 4 and a plan has 1 to 4
// revisions, so both indexes stay in range; allowing more revisions means widening every series
// first.
constexpr const char* kRevisionSeries[][4] = {{"A", "B", "C", "D"}, {"P01", "P02", "P03", "P04"},
                                              {"1", "2", "3", "4"}, {"0", "1", "2", "3"}};

}  // namespace

std::string draw_sheet_pdf(const DrawingSheet& sheet) {
  std::string bytes;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append_bytes, &bytes, kPageWidth, kPageHeight);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, (sheet.number + " " + sheet.title).c_str());
  cairo_t* cr = cairo_create(surface);
  // Colour and line width are set again for each page because the context carries them over from
  // the end of the page before.
  for (int page = 1; page <= sheet.pages; ++page) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1.2);
    cairo_rectangle(cr, 12, 12, kPageWidth - 24, kPageHeight - 24);
    cairo_stroke(cr);
    line_work(cr, sheet, page);
    notes(cr, sheet);
    title_block(cr, sheet, page);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  // Finishing the surface writes the rest of the PDF through append_bytes, so bytes is incomplete
  // until then. The status is read after it, to include errors in that last write, and before the
  // surface is destroyed.
  cairo_surface_finish(surface);
  const auto status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cannot draw " + sheet.number);
  return bytes;
}

std::string draw_site_png(std::string_view caption, int variant) {
  // Painted from back to front on 480 by 320 pixels: sky, ground, building, crane and caption,
  // each covering what lies beneath it.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 480, 320);
  cairo_t* cr = cairo_create(surface);
  cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, 220);
  cairo_pattern_add_color_stop_rgb(sky, 0, 0.45, 0.65, 0.9);
  cairo_pattern_add_color_stop_rgb(sky, 1, 0.85, 0.9, 0.95);
  cairo_set_source(cr, sky);
  cairo_paint(cr);
  cairo_pattern_destroy(sky);
  cairo_set_source_rgb(cr, 0.55, 0.45, 0.35);
  cairo_rectangle(cr, 0, 230, 480, 90);
  cairo_fill(cr);
  // The building rising floor by floor, a crane beside it.
  const int floors = 4 + variant * 3;
  // Variants 0, 1 and 2 have 4, 7 and 10 floors. Each is 12 high at a spacing of 14, which leaves
  // a gap as the floor line; ten floors reach up to y = 90, below the crane's arm at 40.
  for (int f = 0; f < floors; ++f) {
    cairo_set_source_rgb(cr, 0.6 + 0.02 * (f % 3), 0.6, 0.62);
    cairo_rectangle(cr, 150, 230 - (f + 1) * 14, 160, 12);
    cairo_fill(cr);
  }
  cairo_set_source_rgb(cr, 0.95, 0.75, 0.1);
  cairo_set_line_width(cr, 4);
  cairo_move_to(cr, 360, 230);
  cairo_line_to(cr, 360, 40);
  cairo_line_to(cr, 200 - variant * 20, 40);
  cairo_stroke(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  text_at(cr, 12, 305, 14, caption, true);
  cairo_destroy(cr);
  std::string png;
  cairo_surface_write_to_png_stream(surface, append_bytes, &png);
  cairo_surface_destroy(surface);
  return png;
}

Status seed_demo_documents(Connection& db, const FileStore& objects) {
  try {
    // Declared before the transaction and so destroyed after it: when something throws, the
    // database work is let go first and the files are removed last.
    SeedFiles files(objects);
    Transaction transaction(db);
    const auto daniel = person(db, "daniel.nguyen@harbourside.example");
    const auto priya = person(db, "priya.sharma@kestrel-structural.example");
    const auto jake = person(db, "jake.thompson@southerncross-electrical.example");
    if (!daniel || !priya || !jake) throw std::runtime_error("the demonstration people are missing");
    const std::map<std::string, Person> authors = {
        {"harbourside", *daniel}, {"kestrel", *priya}, {"southern-cross", *jake}};

    struct ProjectRow {
      std::string id, organisation_id, name, code;
    };
    // Projects that are not archived come first, then by name, and the first row becomes the main
    // project with the full set of documents. Renaming or archiving a project can therefore change
    // which one that is.
    const auto projects = db.rows(
        "SELECT id, organisation_id, name, COALESCE(project_code, '') FROM projects WHERE organisation_id = ?1 "
        "ORDER BY archived_at IS NOT NULL, name",
        [](Statement& row) { return ProjectRow{row.text(0), row.text(1), row.text(2), row.text(3)}; },
        daniel->organisation_id);
    if (projects.empty()) throw std::runtime_error("the demonstration projects are missing");

    const auto now = system_now();
    std::vector<std::string> current_ids;  // the current revision of each number, for obsolete marks and the link
    for (std::size_t p = 0; p < projects.size(); ++p) {
      const auto& project = projects[p];
      const bool main_project = p == 0;
      const auto entry = [&](std::string_view list, std::string_view name, std::optional<std::string_view> style = {}) {
        return list_entry(db, project.organisation_id, project.id, list, name, style);
      };
      const auto drawing = entry("document_types", "Drawing");
      const auto specification = entry("document_types", "Specification");
      const auto report = entry("document_types", "Report");
      const auto schedule = entry("document_types", "Schedule");
      // The order is used by index below: the first three are shared out among current revisions,
      // and the last marks the older ones.
      const std::array<std::string, 4> statuses = {
          entry("document_statuses", "For Information", "default"), entry("document_statuses", "For Review", "warning"),
          entry("document_statuses", "Approved", "success"), entry("document_statuses", "Superseded", "secondary")};
      // A project without a code still gets well-formed numbers, such as "DOC-STR-DWG-102".
      const auto prefix = project.code.empty() ? std::string("DOC") : project.code;

      // Every number of the project first, so the notes of one sheet can name the others.
      struct Planned {
        const Discipline* discipline;
        std::string number, title, type_id, scale;
        int revisions, pages, series;
      };
      std::vector<Planned> planned;
      int counter = 0;
      for (const auto& discipline : disciplines()) {
        // Projects other than the main one get the first title of each discipline, which makes a
        // short register of eight numbers.
        const std::size_t count = main_project ? discipline.titles.size() : 1;
        for (std::size_t t = 0; t < count; ++t) {
          const std::string title = discipline.titles[t];
          // The first match wins, in the order specification, report, schedule; a title with none
          // of these words is a drawing. The same order picks the type and the letters in the
          // number, so the two agree.
          const bool is_spec = title.find("Specification") != std::string::npos;
          const bool is_report = title.find("Report") != std::string::npos;
          const bool is_schedule = title.find("Schedule") != std::string::npos;
          const auto type_id = is_spec ? specification : is_report ? report : is_schedule ? schedule : drawing;
          char number[64];
          // Numbering starts again at 101 in each discipline: "Door and Window Schedule", the
          // eighth architectural title, ends in ARC-SCH-108.
          std::snprintf(number, sizeof number, "%s-%s-%s-%03d", prefix.c_str(), discipline.code,
                        is_spec ? "SPE" : is_report ? "RPT" : is_schedule ? "SCH" : "DWG", 101 + static_cast<int>(t));
          ++counter;
          // The remainders vary the plans without randomness. Counter 1 gives 1 + 7 % 4 = 4
          // revisions, 2 pages and series 1, so P01 to P04; counter 2 gives 3 revisions, 3 pages
          // and series 2, so 1 to 3. Specifications and reports run to 3 or 4 pages.
          planned.push_back({&discipline, number, title, type_id, is_spec || is_report ? "NTS" : "1:100",
                             1 + (counter * 7) % 4, is_spec || is_report ? 3 + counter % 2 : 1 + counter % 3,
                             counter % 4});
        }
      }

      for (std::size_t i = 0; i < planned.size(); ++i) {
        const auto& plan = planned[i];
        const auto& author = authors.at(plan.discipline->author);
        const auto discipline_id = entry("document_disciplines", plan.discipline->name);
        for (int r = 0; r < plan.revisions; ++r) {
          // Revisions lie 21 days apart, and the newest is 21 to 29 days old. With four revisions
          // the first, r = 0, dates from 84 days ago plus the spread of up to 8 days.
          const auto when = now - (static_cast<std::int64_t>(plan.revisions - r) * 21 + static_cast<int>(i % 9)) * 86'400;
          // The revision index serves as the variant, so the first issue is drawn without a cloud.
          // The references are the next number and the fifth one on, wrapping round at the end of
          // the list so that the last sheets have some too.
          DrawingSheet sheet{project.name, plan.number, plan.title, kRevisionSeries[plan.series][r],
                             printed_date(when), plan.scale, plan.pages, r,
                             {planned[(i + 1) % planned.size()].number, planned[(i + 5) % planned.size()].number}};
          const auto file_name = plan.number + "_Rev" + sheet.revision + ".pdf";
          const auto id = store_file(db, files, project.organisation_id, project.id, author.user_id, file_name,
                                     "application/pdf", cached_pdf(sheet));
          const bool newest = r == plan.revisions - 1;
          // Current revisions take turns at the first three statuses: the first plan, with i = 0
          // and series 1, is "For Review". Older revisions are all "Superseded".
          const auto& status = newest ? statuses[(i + plan.series) % 3] : statuses[3];
          // The note names the previous revision, so the first issue needs its own wording: there
          // is no entry before index 0. The row is dated as created an hour after the revision
          // date.
          insert_entry(db, {id, project.organisation_id, project.id, plan.number, plan.title, sheet.revision,
                            iso_millis(when), plan.type_id, status, discipline_id,
                            r == 0 ? "Initial issue." : "Revised per comments on revision " + std::string(kRevisionSeries[plan.series][r - 1]) + ".",
                            author.organisation_id, author.user_id, iso_millis(when + 3600)});
          // One id for each number, in the order of the plans, so a position in this list is also
          // a position in planned.
          if (newest && main_project) current_ids.push_back(id);
        }
      }

      if (!main_project) continue;
      // Site photographs and a spreadsheet.
      const auto photos_discipline = entry("document_disciplines", "Architecture");
      const char* captions[] = {"Level 4 slab pour", "Facade install - north", "Basement excavation"};
      for (int k = 0; k < 3; ++k) {
        // The photographs are 30, 21 and 12 days old, and k is also the drawing's variant, so the
        // building is taller in each later picture.
        const auto when = now - (30 - k * 9) * 86'400;
        const std::string name = "Site-Photo-0" + std::to_string(k + 1) + ".png";
        const auto id = store_file(db, files, project.organisation_id, project.id, daniel->user_id, name, "image/png",
                                   draw_site_png(captions[k], k));
        insert_entry(db, {id, project.organisation_id, project.id, prefix + "-PHO-00" + std::to_string(k + 1),
                          std::string("Site photograph - ") + captions[k], "1", iso_millis(when), report, statuses[0],
                          photos_discipline, "Progress photograph.", daniel->organisation_id, daniel->user_id,
                          iso_millis(when)});
      }
      std::vector<std::vector<std::string>> rows = {{"Document Number", "Title", "Discipline", "Current Revision"}};
      // Lists each planned number once with its last revision, so the workbook agrees with the
      // register rows made above.
      for (const auto& plan : planned) {
        rows.push_back({plan.number, plan.title, plan.discipline->name,
                        kRevisionSeries[plan.series][plan.revisions - 1]});
      }
      const auto sheet_when = now - 5 * 86'400;
      const auto workbook = store_file(db, files, project.organisation_id, project.id, daniel->user_id,
                                       "Document-Transmittal-Schedule.xlsx",
                                       "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
                                       build_xlsx(rows));
      insert_entry(db, {workbook, project.organisation_id, project.id, prefix + "-GEN-SCH-001",
                        "Document Transmittal Schedule", "1", iso_millis(sheet_when), schedule, statuses[0],
                        entry("document_disciplines", "Architecture"), "Register extract for the design team.",
                        daniel->organisation_id, daniel->user_id, iso_millis(sheet_when)});

      // The large landscape sheets, numbered as their title blocks print them, and a schedule as CSV.
      struct Landscape {
        const char* number;
        const char* title;
        const char* discipline;
        std::vector<const char*> revisions;
        std::vector<std::string> references;
      };
      const Landscape landscapes[] = {
          {"A-101", "Ground Floor Plan - Core and Stores", "Architecture", {"A", "B"}, {"A-102", "S-201"}},
          {"A-102", "Ground Floor Electrical Coordination", "Architecture", {"A"}, {"A-101"}},
          {"S-201", "Ground Floor Column Layout", "Structural", {"P01"}, {"A-101"}},
      };
      for (std::size_t l = 0; l < std::size(landscapes); ++l) {
        const auto& plan = landscapes[l];
        // The leading S marks the structural sheet, which is filed under the structural
        // consultant's name; the other two go to the builder.
        const auto& author = plan.number[0] == 'S' ? *priya : *daniel;
        for (std::size_t r = 0; r < plan.revisions.size(); ++r) {
          // The two revisions of A-101 are 28 and 14 days old, A-102 is 15 and S-201 is 16. The
          // unsigned difference is at least 1 inside the loop, and the cast makes the value signed
          // before it is subtracted.
          const auto when = now - static_cast<std::int64_t>((plan.revisions.size() - r) * 14 + l) * 86'400;
          LandscapeSheet sheet{project.name, plan.number, plan.title, plan.revisions[r], printed_date(when),
                               plan.references, static_cast<int>(r + l)};
          const auto id = store_file(db, files, project.organisation_id, project.id, author.user_id,
                                     std::string(plan.number) + "_Rev" + plan.revisions[r] + ".pdf",
                                     "application/pdf", draw_landscape_sheet_pdf(sheet));
          // The last revision of each sheet is "Approved" and the one before it "Superseded".
          insert_entry(db, {id, project.organisation_id, project.id, plan.number, plan.title, plan.revisions[r],
                            iso_millis(when), drawing, statuses[r + 1 == plan.revisions.size() ? 2 : 3],
                            entry("document_disciplines", plan.discipline),
                            r == 0 ? "Initial issue." : "Store door and column grid revised.",
                            author.organisation_id, author.user_id, iso_millis(when + 3600)});
        }
      }
      std::string csv = "Door,Room,Width (mm),Height (mm),Fire Rating,Hardware Set\r\n";
      for (int d = 1; d <= 24; ++d) {
        char line[160];
        // The tests run in order, so door 12, which divides by both 4 and 3, is a store. Door 4
        // reads "D04,Store 104,920,2100,FRL -/60/30,HW-05"; every fifth door is 1020 wide, and
        // doors without a rating get a quoted empty field.
        std::snprintf(line, sizeof line, "D%02d,%s %d,%d,2100,%s,HW-%02d\r\n", d,
                      d % 4 == 0 ? "Store" : d % 3 == 0 ? "Office" : "Corridor", 100 + d, d % 5 == 0 ? 1020 : 920,
                      d % 4 == 0 ? "FRL -/60/30" : "\"\"", 1 + d % 6);
        csv += line;
      }
      const auto csv_when = now - 4 * 86'400;
      const auto csv_id = store_file(db, files, project.organisation_id, project.id, daniel->user_id,
                                     "Door-Hardware-Schedule.csv", "text/csv", csv);
      insert_entry(db, {csv_id, project.organisation_id, project.id, prefix + "-GEN-SCH-002", "Door Hardware Schedule",
                        "1", iso_millis(csv_when), schedule, statuses[1], entry("document_disciplines", "Architecture"),
                        "Export from the door schedule.", daniel->organisation_id, daniel->user_id,
                        iso_millis(csv_when)});
      // Comes after the drawings are registered, because the markups are placed on them, and uses
      // the same open transaction.
      seed_demo_annotations(db, project.id);

      // Two documents withdrawn, and one link shared with the client's representative.
      for (const std::size_t k : {std::size_t{3}, std::size_t{17}}) {
        // Positions 3 and 17 of the current revisions are the north and east elevations and the
        // first civil plan. The size check passes over a position that a shortened title table no
        // longer reaches.
        if (k < current_ids.size())
          db.run("UPDATE document_register SET obsolete = 1 WHERE document_id = ?1", current_ids[k]);
      }
      // The link row holds a digest of the token rather than the token itself, and expires 30 days
      // after seeding.
      const auto link_id = random_uuid();
      db.run(
          "INSERT INTO document_public_links (id, token_digest, organisation_id, project_id, created_by, expires_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
          link_id, sha256_hex(kDemoPublicLinkToken), project.organisation_id, project.id, daniel->user_id,
          iso_utc(now + 30 * 86'400));
      std::int64_t position = 0;
      for (const std::size_t k : {std::size_t{0}, std::size_t{1}, std::size_t{9}}) {
        // position goes up only when a document is added, so the shared documents are numbered
        // from 0 without gaps even if one of the three is passed over.
        if (k < current_ids.size())
          db.run("INSERT INTO document_public_link_documents (link_id, document_id, position) VALUES (?1, ?2, ?3)",
                 link_id, current_ids[k], position++);
      }
    }
    // Commit before keep: if the commit throws, the files are still removed. The other way round,
    // a failed commit would leave files in the store that no row refers to.
    transaction.commit();
    files.keep();
  } catch (const std::exception& error) {
    return Error{std::string("demonstration documents not loaded: ") + error.what()};
  }
  return done();
}

}  // namespace mavoli::service

namespace mavoli::service {

// Fills a register of any size for measurements and returns the number of rows made, numbers times
// revisions. Unlike the demonstration seeding it throws on failure; the files are then removed, as
// keep() has not been reached.
std::int64_t seed_bench_documents(Connection& db, const FileStore& objects, const std::string& organisation_id,
                                  const std::string& project_id, const std::string& user_id, int numbers,
                                  int revisions) {
  static const char* kDisciplines[] = {"Architecture", "Structural", "Civil", "Mechanical", "Electrical",
                                       "Hydraulic", "Fire Services", "Landscape", "Acoustic", "Facade",
                                       "Geotechnical", "Vertical Transport", "Security", "Traffic", "Surveying"};
  static const char* kSubjects[] = {"General Arrangement", "Sections", "Elevations", "Details", "Schedule",
                                    "Layout", "Setout", "Reinforcement", "Services Coordination", "Reflected Ceiling"};
  SeedFiles files(objects);
  Transaction transaction(db);
  const auto entry = [&](std::string_view list, std::string_view name, std::optional<std::string_view> style = {}) {
    return list_entry(db, organisation_id, project_id, list, name, style);
  };
  const auto type_id = entry("document_types", "Drawing");
  const std::string statuses[] = {entry("document_statuses", "For Information", "default"),
                                  entry("document_statuses", "For Review", "warning"),
                                  entry("document_statuses", "Approved", "success")};
  std::vector<std::string> discipline_ids;
  for (const auto* name : kDisciplines) discipline_ids.push_back(entry("document_disciplines", name));
  // Drawn once and stored again for every revision, so the time goes into storing and registering
  // instead of drawing. Each revision still has its own file and key.
  const auto pdf = draw_sheet_pdf({"Benchmark", "BENCH", "Benchmark sheet", "1", "01 Jan 2026", "NTS", 1, 0, {}});
  // Revision r is dated r days after this start and n seconds on. The newest revision thus lies
  // two days back plus n seconds, and documents of one revision still have distinct times.
  const auto start = system_now() - static_cast<std::int64_t>(revisions + 1) * 86'400;
  std::int64_t made = 0;
  for (int n = 0; n < numbers; ++n) {
    const auto discipline = static_cast<std::size_t>(n) % discipline_ids.size();
    char number[48];
    // Takes the first three letters of the discipline, put into capitals just below: n = 0 gives
    // BEN-ARC-00001 and n = 1 gives BEN-STR-00002. The disciplines come round again after fifteen
    // numbers.
    std::snprintf(number, sizeof number, "BEN-%.3s-%05d", kDisciplines[discipline], n + 1);
    std::string upper = number;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The remainder of 10 matches the length of kSubjects and has to change with it. Subjects,
    // disciplines and the 37 zones repeat at different intervals, which spreads the combinations.
    const std::string title = std::string(kDisciplines[discipline]) + " " + kSubjects[n % 10] + " - Zone " +
                              std::to_string(n % 37 + 1);
    for (int r = 0; r < revisions; ++r) {
      const auto revision = std::to_string(r + 1);
      const auto file_name = upper + "_Rev" + revision + ".pdf";
      const auto id = store_file(db, files, organisation_id, project_id, user_id, file_name, "application/pdf", pdf);
      const auto when = start + static_cast<std::int64_t>(r) * 86'400 + n;
      // The status depends on number and revision together, so older revisions here carry ordinary
      // statuses and none is marked as superseded.
      insert_entry(db, {id, organisation_id, project_id, upper, title, revision, iso_millis(when), type_id,
                        statuses[(n + r) % 3], discipline_ids[discipline], "", organisation_id, user_id,
                        iso_millis(when)});
      ++made;
    }
  }
  transaction.commit();
  files.keep();
  return made;
}

// Registers a single document from the caller's bytes and details, and returns its id. Type and
// discipline are given by name and made if the organisation has none; the status is "For
// Information". An error is thrown to the caller, with the file removed again.
std::string seed_register_document(Connection& db, const FileStore& objects, const std::string& organisation_id,
                                   const std::string& project_id, const std::string& user_id,
                                   const SeededDocument& document, std::string_view bytes) {
  SeedFiles files(objects);
  Transaction transaction(db);
  const auto entry = [&](std::string_view list, std::string_view name) {
    return list_entry(db, organisation_id, project_id, list, name);
  };
  const auto id = store_file(db, files, organisation_id, project_id, user_id, document.file_name,
                             document.content_type, bytes);
  // Taken once, so the revision date and the creation time are the same.
  const auto when = iso_millis(system_now());
  insert_entry(db, {id, organisation_id, project_id, document.number, document.title, document.revision, when,
                    entry("document_types", document.type), entry("document_statuses", "For Information"),
                    entry("document_disciplines", document.discipline), "", organisation_id, user_id, when});
  transaction.commit();
  files.keep();
  return id;
}

}  // namespace mavoli::service
