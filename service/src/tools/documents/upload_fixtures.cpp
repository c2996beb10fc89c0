/*
 * Makes a fixed set of sample files for the upload page and writes them to a folder.
 * upload_fixtures holds the expected title block values, upload_fixture_pdf draws a PDF from one
 * entry, and write_upload_fixtures saves them and adds a Word file. Reports are drawn here with
 * cairo as a labelled table, while other types go to the shared drawing sheet code. The PDFs are
 * built in memory first and the Word file is zipped from parts on disk.
 */
#include "tools/documents/upload_fixtures.hpp"

#include <cairo-pdf.h>
#include <cairo.h>

#include <fstream>
#include <stdexcept>

#include "seed/demo_documents.hpp"
#include "tools/documents/document_files.hpp"

namespace mavoli::service::tools::documents {
namespace {

namespace fs = std::filesystem;

// In points of 1/72 inch, the unit of cairo's PDF surfaces: an upright A4 page.
constexpr double kWidth = 595;
constexpr double kHeight = 842;

// Cairo calls this with each piece of the PDF as it is produced; closure is the string given when
// the surface was created.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// y is the baseline of the text and grows down the page, so the letters stand above it.
void text_at(cairo_t* cr, double x, double y, double size, const std::string& text, bool bold = false) {
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, text.c_str());
}

// A report's cover page: a labelled table ("DOCUMENT NUMBER:", "REVISION:", ...) with a d/m/y date, then a
// page of body text.
std::string draw_report(const UploadFixture& f, const std::string& printed_date) {
  // append writes into this string until the surface is finished, so it has to outlive the
  // surface.
  std::string bytes;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append, &bytes, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0, 0, 0);
  text_at(cr, 60, 120, 20, "Macquarie Park Commercial Tower", true);
  text_at(cr, 60, 150, 14, f.title);
  const std::pair<std::string, std::string> rows[] = {{"DOCUMENT NUMBER:", f.number}, {"DOCUMENT TITLE:", f.title},
                                                      {"REVISION:", f.revision},       {"DATE:", printed_date},
                                                      {"DISCIPLINE:", f.discipline},  {"DOCUMENT TYPE:", f.type},
                                                      {"STATUS:", "For Review"}};
  double y = 600;
  cairo_set_line_width(cr, 0.8);
  // With seven rows the baselines run from 600 to 732. The box starts at 582 and is 22 * 7 + 10 =
  // 164 high, so it ends at 746, just under the last row; another row makes it grow by itself.
  cairo_rectangle(cr, 50, y - 18, kWidth - 100, 22.0 * std::size(rows) + 10);
  cairo_stroke(cr);
  for (const auto& [label, value] : rows) {
    text_at(cr, 60, y, 9, label, true);
    text_at(cr, 200, y, 9, value);
    y += 22;
  }
  cairo_show_page(cr);
  text_at(cr, 60, 100, 12, "1. Introduction", true);
  text_at(cr, 60, 124, 9, "This report accompanies the design documentation for the tower.");
  // A number that is not the report's own, so a reader has to tell a mention in the body from the
  // title block.
  text_at(cr, 60, 138, 9, "Refer to HBC-2401-ARC-DWG-101 for the general arrangement.");
  cairo_show_page(cr);
  cairo_destroy(cr);
  // Finishing sends the rest of the PDF through append, so the bytes are complete only from here.
  // The status is read after it, to include errors of that last write, and before the surface is
  // destroyed.
  cairo_surface_finish(surface);
  const auto status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cannot draw " + f.file_name);
  return bytes;
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // This also catches a failed open: writing to a stream that did not open leaves it in the failed
  // state.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A minimal Word document: the parts a word processor needs to open it.
void write_docx(const fs::path& folder, const std::string& name) {
  // write_zip is given files on disk with their names in the archive, so the parts are first
  // written to a folder of their own, which is deleted at the end.
  const fs::path parts = folder / ".docx-parts";
  fs::create_directories(parts);
  write_file(parts / "content-types.xml",
             R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
             R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
             R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
             R"(<Default Extension="xml" ContentType="application/xml"/>)"
             R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
             R"(</Types>)");
  // The Target here, the PartName in the content types and the archive name given to write_zip all
  // have to say word/document.xml, or a word processor cannot find the text.
  write_file(parts / "rels.xml",
             R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
             R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
             R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
             R"(</Relationships>)");
  write_file(parts / "document.xml",
             R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
             R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)"
             R"(<w:p><w:r><w:t>Site meeting notes - Macquarie Park Commercial Tower</w:t></w:r></w:p>)"
             R"(<w:p><w:r><w:t>Attendees: site team, structural engineer, electrical foreman.</w:t></w:r></w:p>)"
             R"(</w:body></w:document>)");
  const auto target = folder / name;
  // Clears the result of an earlier run; a file that is not there is no error.
  fs::remove(target);
  write_zip({{parts / "content-types.xml", "[Content_Types].xml"},
             {parts / "rels.xml", "_rels/.rels"},
             {parts / "document.xml", "word/document.xml"}},
            target);
  fs::remove_all(parts);
}

}  // namespace

const std::vector<UploadFixture>& upload_fixtures() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid. date_text and date_iso are the same day written twice and must be changed together.
  // "23/04/2026" can only be read day first, as there is no month 23.
  static const std::vector<UploadFixture> all = {
      {"HBC-2401-ARC-DWG-201 Ground Floor Plan.pdf", "HBC-2401-ARC-DWG-201", "Ground Floor Plan - Retail Fitout",
       "A", "12 Mar 2026", "2026-03-12", "Architecture", "Drawing"},
      {"HBC-2401-ARC-DWG-202.pdf", "HBC-2401-ARC-DWG-202", "Level 2 Floor Plan - Tenancy Layout", "A",
       "12 Mar 2026", "2026-03-12", "Architecture", "Drawing"},
      {"HBC-2401-STR-DWG-210 Slab Set-out.pdf", "HBC-2401-STR-DWG-210", "Level 2 Slab Set-out Plan", "B",
       "19 Mar 2026", "2026-03-19", "Structural", "Drawing"},
      {"HBC-2401-STR-DWG-211.pdf", "HBC-2401-STR-DWG-211", "Column Schedule and Details", "B", "19 Mar 2026",
       "2026-03-19", "Structural", "Drawing"},
      {"HBC-2401-MEC-DWG-220 HVAC Level 2.pdf", "HBC-2401-MEC-DWG-220", "HVAC Layout - Level 2", "C",
       "02 Apr 2026", "2026-04-02", "Mechanical", "Drawing"},
      {"HBC-2401-ELE-DWG-230 Lighting Level 2.pdf", "HBC-2401-ELE-DWG-230", "Lighting Layout - Level 2", "A",
       "07 Apr 2026", "2026-04-07", "Electrical", "Drawing"},
      {"HBC-2401-HYD-DWG-240.pdf", "HBC-2401-HYD-DWG-240", "Sanitary Drainage Plan - Level 2", "A", "09 Apr 2026",
       "2026-04-09", "Hydraulic", "Drawing"},
      {"HBC-2401-CIV-RPT-250 Geotechnical Report.pdf", "HBC-2401-CIV-RPT-250", "Geotechnical Investigation Report",
       "P02", "23/04/2026", "2026-04-23", "Civil", "Report"},
      // New revisions of numbers the demonstration register already holds.
      {"HBC-2401-ARC-DWG-101 Rev F.pdf", "HBC-2401-ARC-DWG-101", "General Arrangement Plan - Ground Floor", "F",
       "30 Apr 2026", "2026-04-30", "Architecture", "Drawing"},
      {"HBC-2401-STR-DWG-102 Rev F.pdf", "HBC-2401-STR-DWG-102", "Piling Layout Plan", "F", "30 Apr 2026",
       "2026-04-30", "Structural", "Drawing"},
  };
  return all;
}

std::string upload_fixture_pdf(const UploadFixture& f) {
  if (f.type == "Report") return draw_report(f, f.date_text);
  // The remainder gives a value from 0 to 3. The drawing numbers listed above are 20 characters
  // long, so each of them gets 0.
  DrawingSheet sheet{"Macquarie Park Commercial Tower", f.number, f.title, f.revision, f.date_text, "1:100", 1,
                     static_cast<int>(f.number.size() % 4), {"HBC-2401-ARC-DWG-101"}};
  return draw_sheet_pdf(sheet);
}

std::vector<std::string> write_upload_fixtures(const fs::path& folder) {
  fs::create_directories(folder);
  std::vector<std::string> names;
  for (const auto& fixture : upload_fixtures()) {
    write_file(folder / fixture.file_name, upload_fixture_pdf(fixture));
    names.push_back(fixture.file_name);
  }
  // Not an entry of upload_fixtures, so it has no expected fields; its name comes last in the
  // returned list.
  write_docx(folder, "Site Meeting Notes.docx");
  names.emplace_back("Site Meeting Notes.docx");
  return names;
}

}  // namespace mavoli::service::tools::documents
