/*
 * Builds benchmark data for a document viewer: a PDF heavy with noise, a large XLSX workbook and a
 * one-page sheet covered in markups. The route handler generates each file in memory, registers it
 * as a document of the project, then inserts the markups against the id of the sheet, which must
 * exist first. The two generators are plain functions returning bytes; the PDF one collects
 * cairo's output through a callback, and the workbook one writes its XML by hand and has it packed
 * into a ZIP. Both random generators have fixed seeds.
 */
#include "tools/documents/bench_viewer.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include <zip.h>

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>

#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "seed/demo_annotations.hpp"
#include "seed/demo_documents.hpp"
#include "tools/annotations/annotation_records.hpp"

namespace mavoli::service::tools::documents {
namespace {

using nlohmann::json;

// Cairo's write callback: it may run many times for one file, so it appends to the string behind
// `closure`, which must outlive the surface.
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Spreadsheet letters for a zero-based column, built from the last letter forwards. There is no
// zero digit in this numbering, hence the n - 1 in both the remainder and the division. Index 0
// gives "A"; index 26 starts at n = 27, puts down "A", goes on with n = 1 and gives "AA"; index 49
// gives "AX".
std::string column_name(int index) {
  std::string name;
  for (int n = index + 1; n > 0; n = (n - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
  return name;
}

// Packs the parts, keyed by their path in the archive, into a ZIP held in a libzip memory buffer
// and returns its bytes. Any failure, an empty result included, throws.
std::string zip_parts(const std::map<std::string, std::string>& parts) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = buffer ? zip_open_from_source(buffer, ZIP_TRUNCATE, &error) : nullptr;
  if (archive == nullptr) throw std::runtime_error("cannot build the workbook");
  // Closing the archive releases its reference to the buffer. This extra one keeps the buffer
  // readable afterwards, and the zip_source_free further down gives it back.
  zip_source_keep(buffer);
  for (const auto& [name, text] : parts) {
    // With a last argument of 0 libzip neither copies nor frees the text. It reads it when the
    // archive is closed, so `parts` must stay unchanged until then.
    zip_source_t* part = zip_source_buffer(archive, text.data(), text.size(), 0);
    if (part == nullptr || zip_file_add(archive, name.c_str(), part, ZIP_FL_ENC_UTF_8) < 0)
      throw std::runtime_error("cannot build the workbook");
  }
  // The compressed archive reaches the buffer only here, so the size and bytes can be read only
  // after a successful close.
  if (zip_close(archive) != 0) throw std::runtime_error("cannot build the workbook");
  std::string bytes;
  zip_stat_t stat;
  if (zip_source_stat(buffer, &stat) == 0 && zip_source_open(buffer) == 0) {
    bytes.resize(stat.size);
    zip_source_read(buffer, bytes.data(), stat.size);
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  if (bytes.empty()) throw std::runtime_error("cannot build the workbook");
  return bytes;
}

// Body {organisationId, projectId}: a 100-page drawing set of about 50 MB, a 5,000 × 50 workbook, and a copy
// of the landscape sheet with 5,000 markups on its page; their ids.
void viewer_bench_seed(Request& request) {
  const auto& project = request.project();
  const auto body = request.json();
  // Both counts can be overridden in the body. They are checked before any file is built, since
  // the PDF and the workbook are made wholly in memory; zero markups is allowed and leaves the
  // sheet bare.
  const auto pages = body.optional_integer("pages").value_or(100);
  const auto markups = body.optional_integer("markups").value_or(5000);
  if (pages < 1 || pages > 200) throw HttpError(400, "Invalid field: pages");
  if (markups < 0 || markups > 20000) throw HttpError(400, "Invalid field: markups");
  auto& db = request.db();
  const auto& objects = request.exchange.state.objects;
  const auto& user = request.user().user.id;
  // Seconds since the epoch, shared by the three document numbers and file names, so the documents
  // of one run can be told from those of an earlier run and recognised as a set.
  const auto suffix = std::to_string(std::time(nullptr));
  // About 50 MB over 100 pages: a 410 × 410 RGB raster of noise (504 kB) on each.
  const auto set = seed_register_document(
      db, objects, project.organisation_id, project.id, user,
      {"BENCH-SET-" + suffix, "Benchmark drawing set (" + std::to_string(pages) + " sheets)", "1",
       "BENCH-SET-" + suffix + ".pdf", "application/pdf", "Architecture", "Drawing"},
      draw_heavy_drawing_set(static_cast<int>(pages), 410));
  const auto workbook = seed_register_document(
      db, objects, project.organisation_id, project.id, user,
      {"BENCH-XLS-" + suffix, "Benchmark workbook 5000 x 50", "1", "BENCH-XLS-" + suffix + ".xlsx",
       "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "Architecture", "Schedule"},
      build_large_workbook(5000, 50));
  const auto sheet = seed_register_document(
      db, objects, project.organisation_id, project.id, user,
      {"BENCH-MKP-" + suffix, "Benchmark markups sheet", "A", "BENCH-MKP-" + suffix + ".pdf", "application/pdf",
       "Architecture", "Drawing"},
      draw_landscape_sheet_pdf({project.name, "BENCH-MKP-" + suffix, "Benchmark markups sheet", "A", "", {}, 0}));
  // Opened after the three documents are registered, so it covers the markup inserts: they share
  // one commit instead of one each, and an exception part-way leaves none of them behind.
  Transaction transaction(db);
  static const char* kKinds[] = {"rectangle", "line", "ink", "circle", "text", "count", "cloud", "arrow"};
  std::mt19937 random(7);
  // The range leaves room for each shape's extent: the furthest line end is at x = 0.95 and the
  // last ink point at about 0.944, so every coordinate stays between 0 and 1.
  std::uniform_real_distribution<double> place(0.02, 0.9);
  for (std::int64_t k = 0; k < markups; ++k) {
    annotations::NewAnnotation a;
    a.document_id = sheet;
    a.project_id = project.id;
    // The kinds take turns, so 5000 markups hold 625 of each.
    a.type = kKinds[k % 8];
    const double x = place(random), y = place(random);
    if (a.type == "line" || a.type == "arrow") {
      a.data = {{"points", {{{"x", x}, {"y", y}}, {{"x", x + 0.05}, {"y", y + 0.03}}}}, {"strokeWeight", 2}};
    } else if (a.type == "ink") {
      // A short wavy stroke of twelve points: x advances 0.044 in total while the sine moves y by
      // at most 0.01 either way.
      json points = json::array();
      for (int p = 0; p < 12; ++p) points.push_back({{"x", x + p * 0.004}, {"y", y + 0.01 * std::sin(p)}});
      a.data = {{"points", points}, {"strokeWeight", 3}};
    } else {
      a.data = {{"x", x}, {"y", y}, {"width", 0.03}, {"height", 0.02}, {"strokeWeight", 2}};
      // Numbers the count markups 1, 2, 3 without gaps. They fall on k = 5, 13, 21, where k / 8 is
      // 0, 1, 2.
      if (a.type == "count") a.data["countNumber"] = k / 8 + 1;
    }
    a.content = a.type == "text" ? "Benchmark note " + std::to_string(k) : "";
    a.created_by = user;
    a.organisation_id = project.organisation_id;
    annotations::insert_annotation(db, a);
  }
  transaction.commit();
  reply_success(request.response(), {{"drawingSet", set}, {"spreadsheet", workbook}, {"markupSheet", sheet},
                                     {"markups", markups}});
}

}  // namespace

// Draws every page with the same frame, line work, label and noise panel, varying the line
// lengths, sheet number and noise. Cairo streams the PDF into `bytes` as it goes, and the string
// is complete only once the surface is finished.
std::string draw_heavy_drawing_set(int pages, int raster_side) {
  constexpr double kWidth = 1191, kHeight = 842;  // A3 landscape
  std::string bytes;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append_bytes, &bytes, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  // One generator runs on through all pages, so no page repeats another's raster and the PDF
  // cannot share one image between them, while the fixed seed gives the same noise on every call.
  std::mt19937 random(42);
  for (int page = 1; page <= pages; ++page) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 2);
    cairo_rectangle(cr, 20, 20, kWidth - 40, kHeight - 40);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 0.6);
    for (int i = 0; i < 40; ++i) {
      cairo_move_to(cr, 60 + i * 16, 60);
      cairo_line_to(cr, 60 + i * 16, 560 + (i * 37 + page * 11) % 120);
    }
    cairo_stroke(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 18);
    cairo_move_to(cr, kWidth - 380, kHeight - 60);
    cairo_show_text(cr, ("SHEET " + std::to_string(page) + " OF " + std::to_string(pages)).c_str());
    // The site photograph panel: noise, which keeps every page's share of the file.
    cairo_surface_t* raster = cairo_image_surface_create(CAIRO_FORMAT_RGB24, raster_side, raster_side);
    // Cairo requires a flush before the pixels are touched directly, and cairo_surface_mark_dirty
    // afterwards, so that it does not draw from an outdated copy.
    cairo_surface_flush(raster);
    auto* pixels = cairo_image_surface_get_data(raster);
    // The stride is in bytes and may exceed four times the width, so each row is found through it
    // before the cast to 32-bit pixels.
    const int stride = cairo_image_surface_get_stride(raster);
    for (int y = 0; y < raster_side; ++y) {
      auto* line = reinterpret_cast<std::uint32_t*>(pixels + y * stride);
      // RGB24 keeps each pixel in 32 bits with the top byte unused; the mask leaves 24 random bits
      // of colour.
      for (int x = 0; x < raster_side; ++x) line[x] = random() & 0x00ffffff;
    }
    cairo_surface_mark_dirty(raster);
    cairo_save(cr);
    cairo_translate(cr, kWidth - 420, 60);
    // The panel takes 360 × 360 points whatever the raster's side: at 410 the factor is about
    // 0.878. A larger side therefore adds bytes without changing the layout.
    cairo_scale(cr, 360.0 / raster_side, 360.0 / raster_side);
    cairo_set_source_surface(cr, raster, 0, 0);
    cairo_paint(cr);
    // Undoes the shift and the scale, which would otherwise add up from page to page.
    cairo_restore(cr);
    cairo_surface_destroy(raster);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  // Finishing writes the rest of the PDF through the callback. The status is read after that, to
  // include errors from this last step, and before the surface is destroyed.
  cairo_surface_finish(surface);
  const auto status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cannot draw the drawing set");
  return bytes;
}

// Builds the sheet's XML as one string, then wraps it in the few parts a workbook needs. Row 1
// holds headings and counts towards `rows`, so 5000 rows carry 4999 rows of data.
std::string build_large_workbook(int rows, int columns) {
  std::string sheet =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  std::vector<std::string> names;
  for (int c = 0; c < columns; ++c) names.push_back(column_name(c));
  for (int r = 1; r <= rows; ++r) {
    const auto row = std::to_string(r);
    sheet += "<row r=\"" + row + "\">";
    for (int c = 0; c < columns; ++c) {
      const auto cell = names[c] + row;
      if (r == 1) {
        // Inline strings keep the text within the cell, so the package needs no shared strings
        // part. The texts consist of letters, digits and spaces, so they need no XML escaping.
        sheet += "<c r=\"" + cell + "\" t=\"inlineStr\"><is><t>Column " + names[c] + "</t></is></c>";
      } else if (c == 0) {
        sheet += "<c r=\"" + cell + "\" t=\"inlineStr\"><is><t>Item " + row + "</t></is></c>";
      } else {
        // The value shows where the cell lies: B2 (r = 2, c = 1) holds 201. Values stay distinct
        // as long as there are at most 100 columns.
        sheet += "<c r=\"" + cell + "\"><v>" + std::to_string(r * 100 + c) + "</v></c>";
      }
    }
    sheet += "</row>";
  }
  sheet += "</sheetData></worksheet>";
  // The parts refer to each other by path and id: the root relationships lead to the workbook,
  // whose rId1 is resolved by its own relationships file to sheet1.xml. Renaming a part means
  // changing its path here, in the content types and in the relationship that targets it.
  return zip_parts({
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
       "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" "
       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
       "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml", sheet},
  });
}

void declare_viewer_bench_routes(RouteTable& routes) {
  // The organisation and project ids come from the same JSON body in which the handler looks for
  // its optional counts.
  routes.add({.method = "POST", .path = "/api/dev/documents/viewer-bench-seed", .scope = Scope::Project,
              .permission = "can_upload_documents", .writes = true, .development = true,
              .organisation_id = IdSource::body("organisationId"), .project_id = IdSource::body("projectId"),
              .handler = viewer_bench_seed});
}

}  // namespace mavoli::service::tools::documents
