/*
 * Maps a file name to its content type through a table fixed at compile time. The lookup cuts the
 * path to its last component, tests one special name, then lowers the extension and
 * binary-searches for it. Whatever has no usable extension or no row falls back to a generic
 * binary type.
 */
#include "mime_types.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace mavoli::packer {
namespace {

// Sorted by extension so lookups can binary-search.
constexpr std::array<std::pair<std::string_view, std::string_view>, 53> kByExtension{{
    {"avif", "image/avif"},
    {"bcmap", "application/octet-stream"},  // compressed CMaps of the PDF viewer, fetched as binary
    {"bmp", "image/bmp"},
    {"cjs", "text/javascript"},
    {"css", "text/css"},
    {"csv", "text/csv"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"eot", "application/vnd.ms-fontobject"},
    {"ftl", "text/plain"},  // Fluent localisation files of the PDF viewer
    {"gif", "image/gif"},
    {"gz", "application/gzip"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"icc", "application/vnd.iccprofile"},
    {"ico", "image/x-icon"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"js", "text/javascript"},
    {"json", "application/json"},  // includes Lottie animations, which are JSON documents
    {"jxl", "image/jxl"},
    {"lottie", "application/zip"},  // dotLottie bundles are zip archives
    {"map", "application/json"},
    {"md", "text/markdown"},
    {"mjs", "text/javascript"},
    {"mp3", "audio/mpeg"},
    {"mp4", "video/mp4"},
    {"oga", "audio/ogg"},
    {"ogg", "audio/ogg"},
    {"ogv", "video/ogg"},
    {"otf", "font/otf"},
    {"pdf", "application/pdf"},
    {"pfb", "application/x-font-type1"},
    {"png", "image/png"},
    {"properties", "text/plain"},
    {"svg", "image/svg+xml"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"ttc", "font/collection"},
    {"ttf", "font/ttf"},
    {"txt", "text/plain"},
    {"wasm", "application/wasm"},
    {"wav", "audio/wav"},
    {"webm", "video/webm"},
    {"webmanifest", "application/manifest+json"},
    {"webp", "image/webp"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"xhtml", "application/xhtml+xml"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"xml", "application/xml"},
    {"yaml", "application/yaml"},
    {"zip", "application/zip"},
}};

// An unsorted table would make the binary search miss rows without any sign, so the build stops
// instead. Removing a row without lowering the array size also trips this: the spare last element
// is an empty pair, which sorts before "avif".
static_assert(std::is_sorted(kByExtension.begin(), kByExtension.end()), "keep the extension table sorted");

constexpr std::string_view kUnknown = "application/octet-stream";

}  // namespace

std::string_view mime_type_for(std::string_view path) {
  // Without a slash rfind returns npos, and adding 1 wraps to 0, so the whole path is the name.
  const std::string_view name = path.substr(path.rfind('/') + 1);

  // Apple fetches its app-link file by this fixed name and requires JSON.
  if (name == "apple-app-site-association") return "application/json";

  const auto dot = name.rfind('.');
  // The last dot counts: "app.min.js" gives "js". A name such as ".env", with its only dot in
  // front, or "notes.", with nothing after it, has no extension.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return kUnknown;

  std::string extension(name.substr(dot + 1));
  // Lowers ASCII letters by hand, so the result does not depend on the locale: "PNG" becomes
  // "png". Rows must therefore be written in lower case to be found.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });

  const auto found =
      std::lower_bound(kByExtension.begin(), kByExtension.end(), extension,
                       [](const auto& row, const std::string& key) { return row.first < key; });
  // lower_bound gives the first row not below the key, which need not be a match: "jpe" lands on
  // "jpeg", and "zzz" on the end.
  if (found == kByExtension.end() || found->first != extension) return kUnknown;
  // The view points into a string literal, so it stays valid for the whole program.
  return found->second;
}

}  // namespace mavoli::packer
