// The interface files built into the program, and how a request path of the app:// scheme is answered from
// them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "mavoli/asset_table_format.h"

namespace mavoli::assets {

struct Asset {
  std::string path;   // the table path actually served, e.g. "/index.html" for a route the interface handles
  std::string mime;   // content type chosen from the file name when the table was packed
  std::string bytes;  // decompressed contents
};

// The table packed into this program at build time.
const Table& embedded_table() noexcept;

// Answers a table path, already percent-decoded (the app:// scheme decodes its paths once, so a "%" or
// "?" here is part of a file name). Tries the path as it is, then with ".html", then with "/index.html";
// anything not found, not well-formed or unsafe ("..", empty segments, control characters, backslashes) is
// answered with "/index.html", so the interface's router decides what to show. Returns nothing only when
// the file to serve cannot be decompressed or the table holds no "/index.html": the caller should fail the
// request.
std::optional<Asset> serve(std::string_view path);
std::optional<Asset> serve(const Table& table, std::string_view path);

// The file stored under exactly `path` (no decoding, no fallback), or nothing if it is absent or cannot be
// decompressed.
std::optional<Asset> find_exact(std::string_view path);
std::optional<Asset> find_exact(const Table& table, std::string_view path);

std::size_t entry_count();
std::size_t entry_count(const Table& table);

}  // namespace mavoli::assets
