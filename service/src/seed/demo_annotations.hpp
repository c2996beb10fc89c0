#pragma once

#include <string>
#include <vector>

#include "core/database.hpp"

namespace mavoli::service {

// The large landscape sheets of the demonstration tower: A1 (2384 × 1684 points) at 1:100, with a 10 m
// scale bar, a 3 m × 4 m store room and notes naming the other sheets by number.
struct LandscapeSheet {
  std::string project, number, title, revision, date;
  std::vector<std::string> references;
  int variant = 0;
};
std::string draw_landscape_sheet_pdf(const LandscapeSheet& sheet);

// Where the sheet's features are drawn, as fractions of the page (x of the width, y of the height).
struct LandscapeSheetLayout {
  static constexpr double kWidth = 2384, kHeight = 1684;           // points
  static constexpr double kMetre = 28.3465;                         // 1 m at 1:100 = 10 mm
  static constexpr double kScaleBarX = 140, kScaleBarY = 1560;     // left end of the 10 m bar
  static constexpr double kStoreX = 520, kStoreY = 420;            // top-left corner of the 3 m × 4 m store
};

// Markups with comments and a calibration on the demonstration drawings of the tower (the landscape sheets
// among them). Runs inside the documents seed's transaction.
void seed_demo_annotations(Connection& db, const std::string& project_id);

}  // namespace mavoli::service
