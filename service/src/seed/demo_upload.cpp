/*
 * Parks a fixed set of drawings in the demonstration tower's project as uploaded but unregistered
 * documents. For each drawing a PDF is drawn, written to the file store, recorded as stored object
 * and stored document, then given its register row and its temporary row. The rows share one
 * transaction, while the files lie outside it and are tracked by path so that a failure can delete
 * them. The tower project and the uploading user must exist beforehand.
 */
#include "seed/demo_upload.hpp"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/random_values.hpp"
#include "core/stored_documents.hpp"
#include "core/stored_objects.hpp"
#include "seed/demo_documents.hpp"

namespace mavoli::service {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTower = "5e2a9d7c-1f43-4b86-a0d9-8c3e6f2b1a11";

// The date is held twice: printed_date is drawn on the sheet, iso_date goes into the register. The
// type and discipline are entry names, turned into ids by entry().
struct Parked {
  const char* number;
  const char* title;
  const char* revision;
  const char* printed_date;
  const char* iso_date;
  const char* type;
  const char* discipline;
};

constexpr Parked kParked[] = {
    {"HBC-2401-ARC-DWG-301", "Level 3 Floor Plan - Tenancy Option B", "A", "14 Apr 2026", "2026-04-14", "Drawing",
     "Architecture"},
    {"HBC-2401-LAN-DWG-310", "Podium Landscape Layout", "P1", "16 Apr 2026", "2026-04-16", "Drawing", "Landscape"},
    {"HBC-2401-STR-DWG-320", "Wind Bracing Elevations", "1", "21 Apr 2026", "2026-04-21", "Drawing", "Structural"},
};

// When an organisation-wide entry and a project's entry share the name, the organisation-wide one
// wins: its sort key is 0, the project's 1.
std::optional<std::string> entry(Connection& db, const std::string& organisation_id, std::string_view list,
                                 std::string_view name) {
  return db.single_text(
      "SELECT id FROM tool_template_entries WHERE organisation_id = ?1 AND list = ?2 AND name = ?3 "
      "ORDER BY project_id IS NOT NULL LIMIT 1",
      organisation_id, list, name);
}

}  // namespace

Status seed_demo_upload(Connection& db, const FileStore& objects) {
  // Declared outside the try block so the catch block can still reach it.
  std::vector<fs::path> written;
  try {
    Transaction transaction(db);
    const auto organisation_id = db.single_text("SELECT organisation_id FROM projects WHERE id = ?1", kTower);
    const auto daniel = db.single_text("SELECT id FROM users WHERE email = 'daniel.nguyen@harbourside.example'");
    if (!organisation_id || !daniel) throw std::runtime_error("the demonstration tower or Daniel is missing");
    const auto draft = entry(db, *organisation_id, "document_statuses", "For Review");
    for (const auto& p : kParked) {
      const std::string file_name = std::string(p.number) + " " + p.title + ".pdf";
      const auto bytes = draw_sheet_pdf({"Macquarie Park Commercial Tower", p.number, p.title, p.revision,
                                         p.printed_date, "1:100", 1, 2, {}});
      // The random part keeps keys apart when the same drawing number is stored more than once.
      const auto key = "documents/" + random_hex(10) + "-" + std::string(p.number) + ".pdf";
      const auto path = objects.root() / key;
      fs::create_directories(path.parent_path());
      if (auto put = objects.put(key, bytes); !put) throw std::runtime_error(put.error().message);
      // Noted only after the write succeeded, so the clean-up touches nothing but files this run
      // put there.
      written.push_back(path);
      StoredObject object{key, *organisation_id, std::string(kTower), *daniel, bytes.size(), "application/pdf"};
      record_stored_object(db, object);
      const auto id = record_stored_document(db, object, file_name).id;
      // ?2 is bound once and fills two columns, making the organisation the author as well. The
      // date "2026-04-14" is stored as "2026-04-14T00:00:00.000Z".
      db.run(
          "INSERT INTO document_register (document_id, organisation_id, project_id, document_number, title, revision, "
          "revision_date, type_id, status_id, discipline_id, author_organisation_id, registered, created_by) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?2, 0, ?11)",
          id, *organisation_id, std::string(kTower), std::string(p.number), std::string(p.title),
          std::string(p.revision), std::string(p.iso_date) + "T00:00:00.000Z",
          entry(db, *organisation_id, "document_types", p.type), draft,
          entry(db, *organisation_id, "document_disciplines", p.discipline), *daniel);
      db.run("INSERT INTO document_temporary (document_id, parked_by) VALUES (?1, ?2)", id, *daniel);
    }
    transaction.commit();
    return done();
  } catch (const std::exception& error) {
    // The error_code form of remove does not throw for a file that cannot be deleted, so the
    // remaining files are still tried and the first error is the one returned.
    std::error_code ignored;
    for (const auto& path : written) fs::remove(path, ignored);
    return Error{std::string("cannot seed the demonstration temporary documents: ") + error.what()};
  }
}

}  // namespace mavoli::service
