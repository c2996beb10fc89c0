/*
 * Works on document files on disk: counts and renders PDF pages with Poppler and cairo, merges
 * PDFs with QPDF, packs files into a ZIP and streams a file as an HTTP answer. The two PDF readers
 * share one opening helper and report an unreadable file as nullopt, while merging and zipping
 * throw. Both writers read their inputs late, when the output is written, so the inputs must stay
 * in place until the call returns. Downloads pass their name through the cleaning function before
 * it goes into a header.
 */
#include "tools/documents/document_files.hpp"

#include <cairo.h>
#include <poppler.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

#include "core/content_disposition.hpp"
#include "core/http_error.hpp"

namespace mavoli::service::tools::documents {
namespace {

// Lets unique_ptr hold Poppler's objects, which are reference counted by GObject and must be
// released with g_object_unref instead of delete.
struct GObjectUnref {
  void operator()(void* object) const {
    if (object != nullptr) g_object_unref(object);
  }
};

// Returns null when the file cannot be opened. No password is given, so a PDF that needs one to
// open counts as unreadable too. The path must be absolute, because g_filename_to_uri refuses
// relative ones.
std::unique_ptr<PopplerDocument, GObjectUnref> open_pdf(const std::filesystem::path& path) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (uri == nullptr) {
    g_clear_error(&error);
    return nullptr;
  }
  PopplerDocument* document = poppler_document_new_from_file(uri, nullptr, &error);
  g_free(uri);
  g_clear_error(&error);
  return std::unique_ptr<PopplerDocument, GObjectUnref>(document);
}

cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::optional<int> pdf_page_count(const std::filesystem::path& path) {
  auto document = open_pdf(path);
  if (!document) return std::nullopt;
  return poppler_document_get_n_pages(document.get());
}

// Renders the first page so that its longer side is `longest` pixels, in the page's own
// proportions. A 1191 × 842 page at 400 gets the scale 0.336 and becomes 400 × 283. Smaller pages
// are enlarged in the same way.
std::optional<std::string> pdf_thumbnail_png(const std::filesystem::path& path, int longest) {
  auto document = open_pdf(path);
  if (!document || poppler_document_get_n_pages(document.get()) < 1) return std::nullopt;
  std::unique_ptr<PopplerPage, GObjectUnref> page(poppler_document_get_page(document.get(), 0));
  if (!page) return std::nullopt;
  double width = 0, height = 0;
  poppler_page_get_size(page.get(), &width, &height);
  if (width <= 0 || height <= 0) return std::nullopt;
  const double scale = longest / std::max(width, height);
  // A very narrow page could round to zero pixels, for which there is no image to draw, so each
  // side is at least 1.
  const int pixel_width = std::max(1, static_cast<int>(std::lround(width * scale)));
  const int pixel_height = std::max(1, static_cast<int>(std::lround(height * scale)));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pixel_width, pixel_height);
  cairo_t* cr = cairo_create(surface);
  // A new RGB24 surface is black and a PDF page usually paints no background of its own, so the
  // paper has to be painted first.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_scale(cr, scale, scale);
  poppler_page_render(page.get(), cr);
  cairo_destroy(cr);
  std::string png;
  const auto written = cairo_surface_write_to_png_stream(surface, append_to_string, &png);
  cairo_surface_destroy(surface);
  if (written != CAIRO_STATUS_SUCCESS) return std::nullopt;
  return png;
}

// Appends the pages of each input in the order given. An unreadable input throws with its file
// name before the writer is created, so `output` is not touched in that case.
void combine_pdfs(const std::vector<std::filesystem::path>& inputs, const std::filesystem::path& output) {
  QPDF combined;
  combined.emptyPDF();
  QPDFPageDocumentHelper pages(combined);
  // Pages are copied from their files when the result is written, so the sources stay open until then.
  std::vector<std::unique_ptr<QPDF>> sources;
  for (const auto& input : inputs) {
    auto source = std::make_unique<QPDF>();
    source->setSuppressWarnings(true);
    try {
      source->processFile(input.c_str());
      // The false adds the page at the end; true would put it at the front and reverse the order.
      for (auto& page : QPDFPageDocumentHelper(*source).getAllPages()) pages.addPage(page, false);
    } catch (const std::exception& error) {
      throw std::runtime_error("not a readable PDF: " + input.filename().string());
    }
    sources.push_back(std::move(source));
  }
  QPDFWriter writer(combined, output.c_str());
  writer.write();
}

void write_zip(const std::vector<ZipEntry>& entries, const std::filesystem::path& output) {
  int code = 0;
  zip_t* archive = zip_open(output.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (archive == nullptr) throw std::runtime_error("cannot create the ZIP file");
  std::set<std::string> taken;
  for (const auto& entry : entries) {
    auto name = entry.name;
    // Two entries of one name would clash in the archive, so later ones get a number before the
    // extension: a second and third "plan.pdf" become "plan (2).pdf" and "plan (3).pdf". The loop
    // tests each candidate, as an entry may already bear such a name.
    if (taken.contains(name)) {
      const auto dot = name.rfind('.');
      // A dot in first place starts the name and not an extension, so a repeated ".env" becomes
      // ".env (2)".
      const auto stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
      const auto extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
      for (int n = 2; taken.contains(name); ++n) name = stem + " (" + std::to_string(n) + ")" + extension;
    }
    taken.insert(name);
    // Start 0 and length -1 mean the whole file. It is read when the archive is closed, not here.
    zip_source_t* source = zip_source_file(archive, entry.source.c_str(), 0, -1);
    if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      // The archive owns the source only once zip_file_add has succeeded; until then it has to be
      // freed here.
      if (source != nullptr) zip_source_free(source);
      zip_discard(archive);
      throw std::runtime_error("cannot add a file to the ZIP");
    }
  }
  if (zip_close(archive) != 0) {
    // A failed zip_close leaves the archive open, so it must be discarded to release it.
    zip_discard(archive);
    throw std::runtime_error("cannot write the ZIP file");
  }
}

// Makes a name fit for a download by replacing control characters and those with a meaning in
// paths or headers, then trimming the ends. "../a:b.pdf" turns into "..-a-b.pdf" and then
// "a-b.pdf". Bytes from 0x80 up are kept, so UTF-8 letters survive.
std::string clean_download_name(std::string_view name, std::string_view fallback) {
  std::string cleaned;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unsafe = byte < 0x20 || byte == 0x7f || std::string_view("\"\\/;:*?<>|").find(c) != std::string_view::npos;
    cleaned += unsafe ? '-' : c;
  }
  const auto first = cleaned.find_first_not_of(". -");
  cleaned = first == std::string::npos ? std::string() : cleaned.substr(first);
  while (!cleaned.empty() && (cleaned.back() == ' ' || cleaned.back() == '.')) cleaned.pop_back();
  if (cleaned.size() > 200) {
    // The limit is 200 bytes, and the cut moves back to the start of a character so as not to
    // split one: with a three-byte character at 198 to 200 the name is cut to 198 bytes.
    std::size_t cut = 200;
    while (cut > 0 && (static_cast<unsigned char>(cleaned[cut]) & 0xc0) == 0x80) --cut;
    cleaned.resize(cut);
  }
  // Names made only of dots, spaces and replaced characters end up empty and take the fallback.
  return cleaned.empty() ? std::string(fallback) : cleaned;
}

// Sets the headers and a content provider that reads the file piece by piece, so a large file is
// never held in memory whole. With `remove_after` the file is deleted once the last holder of its
// source is gone.
void send_download(httplib::Response& response, const std::filesystem::path& path, const std::string& content_type,
                   std::string_view name, bool inline_view, bool remove_after) {
  // Holds the open file; a file made for this answer goes when the answer no longer needs it.
  struct Source {
    std::ifstream stream;
    std::filesystem::path path;
    bool remove = false;
    ~Source() {
      // Closed before the removal because some platforms refuse to delete an open file. The error
      // code overload keeps the destructor from throwing.
      stream.close();
      std::error_code ignored;
      if (remove) std::filesystem::remove(path, ignored);
    }
  };
  // Shared because the provider is kept as a copyable function: each copy holds the same open
  // stream, and the last one to go runs the destructor.
  auto source = std::make_shared<Source>();
  source->path = path;
  // Set before the file is opened, so a temporary file is removed even when the check below ends
  // in a 404.
  source->remove = remove_after;
  source->stream.open(path, std::ios::binary);
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (!source->stream || error) throw HttpError(404, "Not found");

  // Applies to files shown inline: a sandbox without allowances stops scripts in them, and
  // default-src 'none' stops them loading anything else.
  response.set_header("Content-Security-Policy", "sandbox; default-src 'none'");
  // The browser may keep a copy but must ask again before using it, and shared caches may not
  // store it.
  response.set_header("Cache-Control", "private, no-cache");
  response.set_header("Content-Disposition", content_disposition(!inline_view, clean_download_name(name, "document")));
  response.set_content_provider(size, content_type,
                                [source](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                  // Sends at most 64 KB per call; the server calls again with a
                                  // later offset until the announced size is reached, hence the
                                  // seek each time.
                                  std::vector<char> buffer(std::min<std::size_t>(length, 64 * 1024));
                                  source->stream.seekg(static_cast<std::streamoff>(offset));
                                  source->stream.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                                  const auto got = source->stream.gcount();
                                  // The file has become shorter than the announced size or cannot
                                  // be read; false ends the answer instead of calling again for
                                  // bytes that will not come.
                                  if (got <= 0) return false;
                                  return sink.write(buffer.data(), static_cast<std::size_t>(got));
                                });
}

}  // namespace mavoli::service::tools::documents
