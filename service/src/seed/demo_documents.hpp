#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/database.hpp"
#include "core/file_store.hpp"
#include "core/result.hpp"

namespace mavoli::service {

// One sheet set drawn as a PDF: a title block on every page (project, number, title, revision, date, scale),
// line work that changes with the revision, and notes that name other documents.
struct DrawingSheet {
  std::string project;
  std::string number;
  std::string title;
  std::string revision;
  std::string date;        // as printed, "12 Mar 2026"
  std::string scale;       // "1:100", or "NTS"
  int pages = 1;
  int variant = 0;         // the revision's place in its series: older revisions are drawn differently
  std::vector<std::string> references;  // other documents' numbers named in the notes
};

// The sheet set as PDF bytes (small landscape pages).
std::string draw_sheet_pdf(const DrawingSheet& sheet);

// A small site photograph-like picture as PNG bytes.
std::string draw_site_png(std::string_view caption, int variant);

// The demonstration document register of the demonstration projects: about sixty documents across eight
// disciplines with their files, one to four revisions each, a few pictures and a spreadsheet, two obsolete
// documents and one public link. The seeded link's token is kDemoPublicLinkToken (demonstration data only).
// Runs after the demonstration data, in its own transaction; files that were written are removed on failure.
Status seed_demo_documents(Connection& db, const FileStore& objects);

inline constexpr std::string_view kDemoPublicLinkToken =
    "dec0de00dec0de00dec0de00dec0de00dec0de00dec0de00dec0de00dec0de00";

// For the register benchmark: `numbers` document numbers of `revisions` revisions each, spread over fifteen
// disciplines, in the project (its own discipline entries are added where missing). Each revision gets its own
// small stored PDF. Returns the number of entries made.
std::int64_t seed_bench_documents(Connection& db, const FileStore& objects, const std::string& organisation_id,
                                  const std::string& project_id, const std::string& user_id, int numbers,
                                  int revisions);

// One register document made from `bytes` in the project (its file, stored document and register entry), in
// the discipline and type named (made where missing); its id. The file is removed again if recording fails.
struct SeededDocument {
  std::string number, title, revision, file_name, content_type, discipline, type;
};
std::string seed_register_document(Connection& db, const FileStore& objects, const std::string& organisation_id,
                                   const std::string& project_id, const std::string& user_id,
                                   const SeededDocument& document, std::string_view bytes);

}  // namespace mavoli::service
