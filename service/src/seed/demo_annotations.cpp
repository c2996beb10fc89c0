/*
 * Builds demonstration content: a one-page landscape drawing as PDF bytes, and a set of markups
 * with replies stored against registered drawings. Both halves take their positions from the same
 * LandscapeSheetLayout constants, so a measurement lands on the shape that was drawn for it.
 * Drawing works in page points and the markups are stored as fractions of the page, with point()
 * converting between the two. The seeding half needs its people, and a document numbered A-101, in
 * the database before it runs.
 */
#include "seed/demo_annotations.hpp"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "tools/annotations/annotation_records.hpp"

namespace mavoli::service {
namespace {

using nlohmann::json;
using Layout = LandscapeSheetLayout;
namespace markups = tools::annotations;

// The closure is the string owned by draw_landscape_sheet_pdf. The length must be used because PDF
// data may contain zero bytes.
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// (x, y) is the left end of the baseline, not the top of the text. The text takes the current
// source colour, so callers set that first. A path under construction survives the call, which
// lets floor_plan label its grid lines before stroking them.
void text_at(cairo_t* cr, double x, double y, double size, const std::string& text, bool bold = false) {
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, text.c_str());
}

void scale_bar(cairo_t* cr) {
  const double x = Layout::kScaleBarX, y = Layout::kScaleBarY, m = Layout::kMetre;
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 1);
  // Ten boxes of one metre each, the even ones filled. Filling with preserve keeps the rectangle
  // in the path so the stroke can outline it too; the stroke then clears it for the next box.
  for (int i = 0; i < 10; ++i) {
    cairo_rectangle(cr, x + i * m, y, m, 8);
    if (i % 2 == 0) cairo_fill_preserve(cr);
    cairo_stroke(cr);
  }
  // Marks sit at 0, 5 and 10 metres along the bar, moved 4 points left so the digits sit roughly
  // under their tick.
  for (const int mark : {0, 5, 10}) text_at(cr, x + mark * m - 4, y + 24, 14, std::to_string(mark));
  text_at(cr, x + 10 * m + 12, y + 10, 14, "m");
  text_at(cr, x, y - 14, 16, "SCALE BAR 1:100 @ A1", true);
}

// A floor plan on a 6 m grid, the store room drawn exactly 3 m wide and 4 m deep.
void floor_plan(cairo_t* cr, int variant) {
  // The plan is 8 bays by 5 rows of 6 m, so 48 m wide and 30 m deep.
  const double m = Layout::kMetre, left = 200, top = 260;
  const int bays = 8, rows = 5;
  cairo_set_source_rgb(cr, 0.55, 0.55, 0.6);
  cairo_set_line_width(cr, 0.8);
  const double dashes[] = {14, 6};
  cairo_set_dash(cr, dashes, 2, 0);
  // Both loops include their upper bound because a grid has one more line than it has bays: 9
  // lines numbered 1 to 9 here, and 6 lettered A to F below.
  for (int i = 0; i <= bays; ++i) {
    cairo_move_to(cr, left + i * 6 * m, top - 30);
    cairo_line_to(cr, left + i * 6 * m, top + rows * 6 * m + 30);
    text_at(cr, left + i * 6 * m - 5, top - 40, 16, std::to_string(i + 1));
  }
  for (int j = 0; j <= rows; ++j) {
    cairo_move_to(cr, left - 30, top + j * 6 * m);
    cairo_line_to(cr, left + bays * 6 * m + 30, top + j * 6 * m);
    text_at(cr, left - 55, top + j * 6 * m + 6, 16, std::string(1, static_cast<char>('A' + j)));
  }
  cairo_stroke(cr);
  // A dash count of zero returns to solid lines; without it the walls and rooms below would be
  // dashed like the grid.
  cairo_set_dash(cr, nullptr, 0, 0);
  cairo_set_source_rgb(cr, 0.1, 0.15, 0.35);
  cairo_set_line_width(cr, 4);
  cairo_rectangle(cr, left, top, bays * 6 * m, rows * 6 * m);
  cairo_stroke(cr);
  cairo_set_line_width(cr, 2.5);
  // Rooms along the north wall; their widths move with the revision.
  double x = left;
  // Widths cycle through 7, 8 and 9 m, starting at a point set by the variant. Variant 0 gives 7,
  // 8, 9, 7, 8 (39 m) and variant 1 gives 8, 9, 7, 8, 9 (41 m), both within the 48 m outline.
  // Variants 0 and 3 draw the same rooms.
  for (int k = 0; k < 5; ++k) {
    const double w = (7 + (k + variant) % 3) * m;
    cairo_rectangle(cr, x, top, w, 9 * m);
    x += w;
  }
  cairo_stroke(cr);
  cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
  cairo_set_line_width(cr, 3);
  // seed_demo_annotations measures this rectangle with fixed texts and values (4 m, 12 m²), so its
  // size and those must change together.
  cairo_rectangle(cr, Layout::kStoreX, Layout::kStoreY, 3 * m, 4 * m);
  cairo_stroke(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  text_at(cr, Layout::kStoreX + 6, Layout::kStoreY + 2 * m, 13, "STORE", true);
  text_at(cr, Layout::kStoreX + 6, Layout::kStoreY + 2 * m + 16, 11, "3.0 x 4.0 m");
}

// Draws the border, the title block and the notes. The block is 600 by 260 points and ends 40
// points from the right and bottom edges, 10 inside the border. Three rules split it into four
// rows, and the last row is divided at 330 for scale and date.
void sheet_frame(cairo_t* cr, const LandscapeSheet& sheet) {
  const double W = Layout::kWidth, H = Layout::kHeight;
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 3);
  cairo_rectangle(cr, 30, 30, W - 60, H - 60);
  cairo_stroke(cr);
  // Title block.
  const double x = W - 640, y = H - 300, w = 600, h = 260;
  cairo_set_line_width(cr, 2);
  cairo_rectangle(cr, x, y, w, h);
  for (const double row : {60.0, 130.0, 190.0}) {
    cairo_move_to(cr, x, y + row);
    cairo_line_to(cr, x + w, y + row);
  }
  cairo_move_to(cr, x + 330, y + 190);
  cairo_line_to(cr, x + 330, y + h);
  cairo_stroke(cr);
  text_at(cr, x + 14, y + 40, 24, sheet.project, true);
  text_at(cr, x + 14, y + 82, 14, "TITLE");
  text_at(cr, x + 14, y + 114, 24, sheet.title, true);
  text_at(cr, x + 14, y + 170, 26, "DRAWING No. " + sheet.number, true);
  text_at(cr, x + 470, y + 170, 22, "REV " + sheet.revision, true);
  text_at(cr, x + 14, y + 235, 18, "SCALE 1:100 @ A1");
  text_at(cr, x + 344, y + 235, 18, "DATE " + sheet.date);
  // Notes naming the sheets read with this one.
  double ny = 120;
  text_at(cr, W - 640, ny, 20, "NOTES", true);
  ny += 34;
  std::vector<std::string> lines = {"1. All dimensions in millimetres unless noted.",
                                    "2. Check all dimensions on site before fabrication.",
                                    "3. Revision " + sheet.revision + " issued " + sheet.date + "."};
  for (const auto& reference : sheet.references) lines.push_back("Refer to drawing " + reference + ".");
  for (const auto& line : lines) {
    text_at(cr, W - 640, ny, 16, line);
    ny += 28;
  }
}

// Turns page points into fractions of the page width and height, the form in which markup
// positions are stored.
json point(double x_points, double y_points) {
  return {{"x", x_points / Layout::kWidth}, {"y", y_points / Layout::kHeight}};
}

// The two ids are not interchangeable: user_id is recorded as the creator of markups and replies,
// while person_id goes into mentions.
struct Author {
  std::string user_id, organisation_id, name, person_id;
};

// Mentions name the person by their organisation membership (the directory's organisation user id).
std::optional<Author> author(Connection& db, std::string_view email) {
  // Someone with several memberships gets one row, an administrator membership first. A user
  // without any membership is dropped by the join and gives no author.
  return db.row(
      "SELECT u.id, om.organisation_id, u.first_name || ' ' || u.last_name, om.id "
      "FROM users u JOIN organisation_members om ON om.user_id = u.id WHERE u.email = ?1 "
      "ORDER BY om.is_admin DESC LIMIT 1",
      [](Statement& row) { return Author{row.text(0), row.text(1), row.text(2), row.text(3)}; }, email);
}

std::string mention(const Author& who) { return "@[" + who.name + "](" + who.person_id + ")"; }

}  // namespace

// White is painted first because a PDF page has no background of its own. Finishing the surface
// pushes the remaining bytes through append_bytes, so the status is read after that, and before
// the surface is destroyed. The bytes are complete only at that point.
std::string draw_landscape_sheet_pdf(const LandscapeSheet& sheet) {
  std::string bytes;
  cairo_surface_t* surface =
      cairo_pdf_surface_create_for_stream(append_bytes, &bytes, Layout::kWidth, Layout::kHeight);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, (sheet.number + " " + sheet.title).c_str());
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  sheet_frame(cr, sheet);
  floor_plan(cr, sheet.variant);
  scale_bar(cr);
  cairo_show_page(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const auto status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cannot draw " + sheet.number);
  return bytes;
}

// People and the main sheet are looked up before the first insert, so a missing one throws with
// nothing added. Nothing here looks for markups from an earlier run.
void seed_demo_annotations(Connection& db, const std::string& project_id) {
  const auto daniel = author(db, "daniel.nguyen@harbourside.example");
  const auto priya = author(db, "priya.sharma@kestrel-structural.example");
  const auto jake = author(db, "jake.thompson@southerncross-electrical.example");
  if (!daniel || !priya || !jake) throw std::runtime_error("the demonstration people are missing");
  // Takes the newest document registered under the number; rowid decides between rows with the
  // same created_at.
  const auto current = [&](std::string_view number) {
    auto id = db.single_text(
        "SELECT document_id FROM document_register WHERE project_id = ?1 AND document_number = ?2 "
        "ORDER BY created_at DESC, rowid DESC LIMIT 1",
        project_id, number);
    if (!id) throw std::runtime_error("the demonstration drawing " + std::string(number) + " is missing");
    return *id;
  };
  // Returns what insert_annotation gives back, which the replies below use to name their markup.
  // The colour argument is separate from any strokeColor inside the data.
  const auto add = [&](const std::string& document, const Author& who, std::string type, json data,
                       std::string content = "", std::string color = "", std::string status = "active") {
    markups::NewAnnotation a;
    a.document_id = document;
    a.project_id = project_id;
    a.type = std::move(type);
    a.data = std::move(data);
    a.content = std::move(content);
    a.color = std::move(color);
    a.status = std::move(status);
    a.created_by = who.user_id;
    a.organisation_id = who.organisation_id;
    return markups::insert_annotation(db, a);
  };
  const auto reply = [&](const std::string& annotation, const Author& who, const std::string& text) {
    markups::insert_reply(db, annotation, text, who.user_id, who.organisation_id);
  };

  const double m = Layout::kMetre, W = Layout::kWidth, H = Layout::kHeight;
  const auto sheet = current("A-101");
  // The scale bar as the calibration line: its page-width fraction per metre.
  const double bar = 10 * m / W;
  // bar spans 10 m, so bar / 10 is the page-width fraction of one metre. If that were 0.02, a
  // horizontal line across 0.2 of the page would measure 10 m.
  add(sheet, *daniel, "measurement",
      {{"points", {point(Layout::kScaleBarX, Layout::kScaleBarY), point(Layout::kScaleBarX + 10 * m, Layout::kScaleBarY)}},
       {"measurementType", "distance"},
       {"calibrationScale", bar / 10},
       {"calibrationLength", 10},
       {"measurementUnit", "m"},
       {"strokeColor", "#FF6600"},
       {"strokeWeight", 2}},
      "10 m (cal.)", "#FF6600");
  const double sx = Layout::kStoreX, sy = Layout::kStoreY;
  add(sheet, *daniel, "measurement",
      {{"points", {point(sx, sy), point(sx, sy + 4 * m)}},
       {"measurementType", "distance"}, {"measurementValue", 4}, {"measurementUnit", "m"},
       {"strokeColor", "#FF0000"}, {"strokeWeight", 2}},
      "4.000 m");
  // Corners run around the outline in order, since the area is that of the polygon they form: 3 m
  // by 4 m is 12.
  add(sheet, *daniel, "measurement",
      {{"points", {point(sx, sy), point(sx + 3 * m, sy), point(sx + 3 * m, sy + 4 * m), point(sx, sy + 4 * m)}},
       {"measurementType", "area"}, {"measurementValue", 12}, {"measurementUnit", "m"},
       {"strokeColor", "#FF0000"}, {"strokeWeight", 2}, {"fillColor", "#FF0000"}, {"fillOpacity", 0.15}},
      "12.00 m²");
  // The cloud leaves 20 points around the store room on each side, hence 20 off the origin and 40
  // on the width and height.
  const auto cloud = add(sheet, *priya, "cloud",
                         {{"x", (sx - 20) / W}, {"y", (sy - 20) / H}, {"width", (3 * m + 40) / W},
                          {"height", (4 * m + 40) / H}, {"strokeColor", "#98D8C8"}, {"strokeWeight", 2}},
                         "Store door swing clashes with the column at B2 - see S-201.");
  reply(cloud, *daniel, mention(*priya) + " agreed, the architect will flip the door in the next issue.");
  reply(cloud, *priya, "Thanks. " + mention(*jake) + " please keep the switch on the hinge side.");
  add(sheet, *jake, "text",
      {{"x", 900 / W}, {"y", 300 / H}, {"width", 320 / W}, {"height", 60 / H}, {"fontFamily", "Arial"},
       {"fontSize", 14}, {"strokeColor", "#cccccc"}, {"strokeWeight", 1}, {"fillColor", "#ffffff"},
       {"fillOpacity", 0.9}},
      "Distribution board location per A-102");
  add(sheet, *daniel, "arrow",
      {{"points", {point(1300, 700), point(1120, 560)}}, {"strokeColor", "#96CEB4"}, {"strokeWeight", 2},
       {"startArrow", 0}, {"endArrow", 1}},
      "Fire exit path");
  // Marks numbered 1 to 3 in one row, at x = 760, 930 and 1100 points.
  for (int k = 0; k < 3; ++k) {
    add(sheet, *jake, "count",
        {{"x", (760 + k * 170) / W}, {"y", 820 / H}, {"countNumber", k + 1}, {"strokeColor", "#FF0000"}},
        "Light fitting");
  }
  // Subtracting half the width (0.09) and half the height (0.03) centres the stamp on the point
  // (1500, 1200).
  add(sheet, *daniel, "stamp",
      {{"x", 1500 / W - 0.09}, {"y", 1200 / H - 0.03}, {"width", 0.18}, {"height", 0.06}, {"stampType", "custom"},
       {"stampText", "APPROVED"}, {"stampConfigId", "approved"}, {"rotation", -15},
       {"strokeColor", "#4CAF50"}},
      "APPROVED", "#4CAF50", "resolved");
  // One 6 m grid bay on each side: the two fractions differ because width and height are divided
  // by different page dimensions. The empty colour is passed only to reach the status argument.
  const auto resolved = add(sheet, *priya, "rectangle",
                            {{"x", 1700 / W}, {"y", 300 / H}, {"width", 6 * m / W}, {"height", 6 * m / H},
                             {"strokeColor", "#4ECDC4"}, {"strokeWeight", 2}, {"fillOpacity", 0}},
                            "Slab penetration confirmed", "", "resolved");
  reply(resolved, *priya, "Checked against the structural model.");

  // A few markups on the seeded drawing sets as well.
  const auto plan = db.single_text(
      "SELECT document_id FROM document_register WHERE project_id = ?1 AND document_number LIKE '%-ARC-DWG-101' "
      "ORDER BY created_at DESC LIMIT 1",
      project_id);
  // Unlike the main sheet this drawing is optional, and without it these markups are skipped.
  // Positions here are written directly as page fractions, so they do not depend on the layout
  // constants.
  if (plan) {
    const auto note = add(*plan, *priya, "note", {{"x", 0.2}, {"y", 0.3}, {"width", 0.04}, {"height", 0.05}},
                          "Confirm the transfer beam depth at grid 3.");
    reply(note, *daniel, mention(*priya) + " 900 mm per the latest structural issue.");
    add(*plan, *daniel, "highlight", {{"x", 0.62}, {"y", 0.1}, {"width", 0.3}, {"height", 0.03}},
        "Check note 2", "#FFFF00");
    add(*plan, *jake, "ink",
        {{"points", {{{"x", 0.3}, {"y", 0.6}}, {{"x", 0.32}, {"y", 0.62}}, {{"x", 0.35}, {"y", 0.61}},
                     {{"x", 0.38}, {"y", 0.64}}}},
         {"strokeColor", "#333333"}, {"strokeWeight", 3}});
  }
}

}  // namespace mavoli::service
