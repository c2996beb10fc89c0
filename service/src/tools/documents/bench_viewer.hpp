#pragma once

#include <string>

#include "core/routes.hpp"

namespace mavoli::service::tools::documents {

// The viewer benchmark's data (a development route): a large drawing set, a large workbook and a sheet with
// thousands of markups.
void declare_viewer_bench_routes(RouteTable& routes);

// A drawing set of `pages` landscape pages, each carrying a `raster_side` square raster of noise (which no
// compression shrinks) beside its line work, so the file's size is about pages × 3 × raster_side² bytes.
std::string draw_heavy_drawing_set(int pages, int raster_side);

// A workbook of one sheet, `rows` × `columns` (text in the first column, numbers elsewhere).
std::string build_large_workbook(int rows, int columns);

}  // namespace mavoli::service::tools::documents
