#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "router.hpp"
#include "upload_reader.hpp"

namespace mavoli::service {

// What one form upload may hold. A file part past `max_file_bytes`, a text field past `max_field_bytes`, or
// more files or fields than allowed stop the reading there (the rest of the body is never read) with 400.
struct FormLimits {
  std::uint64_t max_file_bytes = 0;
  std::size_t max_files = 1;
  std::size_t max_field_bytes = 4096;
  std::size_t max_fields = 16;

  // The most a well-formed body within these limits can take, with room for the parts' headers: a body that
  // announces more is refused before any of it is read.
  std::uint64_t max_body_bytes() const;
};

// A file part of the form, received into a temporary file of its own (deleted unless taken).
struct FormFile {
  std::string field;         // the form field's name
  std::string filename;      // as the client named it: never used as a path
  std::string content_type;  // as the client declared it
  ReceivedUpload upload;
};

// A multipart/form-data body read as it arrived: the text fields kept, the files on disk.
class ReceivedForm {
 public:
  // The text field of that name (the first, if sent twice); nullopt when there is none.
  std::optional<std::string> field(std::string_view name) const;
  // The file part of that name; null when there is none.
  FormFile* file(std::string_view name);

 private:
  friend ReceivedForm receive_form(Exchange&, const FormStream&, const std::filesystem::path&, const FormLimits&);
  std::vector<std::pair<std::string, std::string>> fields_;
  std::vector<FormFile> files_;
};

// Reads a form upload as it arrives, its files into `folder` (which must be on the file system they are
// later moved within). A request whose body is not multipart/form-data gives an empty form (its body is left
// to the router). HttpError 400 for a malformed form (no boundary, a part without a name, a body that ends
// before its closing boundary) and for one past `limits`; std::runtime_error when the disk refuses. Nothing
// received is left behind on any failure.
ReceivedForm receive_form(Exchange& exchange, const FormStream& body, const std::filesystem::path& folder,
                          const FormLimits& limits);

}  // namespace mavoli::service
