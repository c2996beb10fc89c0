#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mavoli::service::tools::documents {

// Files for trying the upload page by hand or from the end-to-end tests: ten title-blocked PDFs of the
// demonstration tower (eight new numbers in two title-block styles, two new revisions of numbers already in its
// register) and one Word document. What each PDF's title block says is kept beside it, for checking what a
// reader found.
struct UploadFixture {
  std::string file_name;
  std::string number, title, revision, date_text, date_iso, discipline, type;
};

const std::vector<UploadFixture>& upload_fixtures();

// Writes every fixture (and "Site Meeting Notes.docx") into `folder`, made if missing; the file names.
// std::runtime_error when a file cannot be written.
std::vector<std::string> write_upload_fixtures(const std::filesystem::path& folder);

// The bytes of one fixture's PDF.
std::string upload_fixture_pdf(const UploadFixture& fixture);

}  // namespace mavoli::service::tools::documents
