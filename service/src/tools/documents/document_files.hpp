#pragma once

#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mavoli::service::tools::documents {

// What the documents tool does with the bytes of stored files: count a PDF's pages, draw a thumbnail, join
// several PDFs into one, pack several files into one ZIP, and name a download safely.

// The number of pages of the PDF at `path`; nullopt when it is not a readable PDF.
std::optional<int> pdf_page_count(const std::filesystem::path& path);

// A PNG of the first page of the PDF at `path`, its longer side at most `longest` pixels; nullopt when the
// PDF cannot be read.
std::optional<std::string> pdf_thumbnail_png(const std::filesystem::path& path, int longest);

// The pages of every PDF in `inputs`, in order, written as one PDF to `output`. std::runtime_error naming
// the input that is not a readable PDF.
void combine_pdfs(const std::vector<std::filesystem::path>& inputs, const std::filesystem::path& output);

struct ZipEntry {
  std::filesystem::path source;
  std::string name;  // the name inside the archive (made unique by the writer)
};

// A ZIP archive at `output` holding each source under its name; two entries of one name become
// "name.pdf", "name (2).pdf". std::runtime_error when the archive cannot be written.
void write_zip(const std::vector<ZipEntry>& entries, const std::filesystem::path& output);

// A file name safe to send in a Content-Disposition header (core/content_disposition) and to save under: control characters, quotes,
// path separators and the characters that end or split a header parameter are replaced by "-", leading dots
// and spaces dropped; `fallback` when nothing is left.
std::string clean_download_name(std::string_view name, std::string_view fallback);

// Answers with the file at `path` as `content_type`, named `name`. With `remove_after`, the file is deleted
// once the answer is done (made for this answer only). HttpError 404 when it cannot be opened.
void send_download(httplib::Response& response, const std::filesystem::path& path, const std::string& content_type,
                   std::string_view name, bool inline_view, bool remove_after = false);

}  // namespace mavoli::service::tools::documents
