#include "form_upload.hpp"

#include <algorithm>

#include "http_error.hpp"

namespace mavoli::service {
namespace {

// Room for each part's boundary line and headers.
constexpr std::uint64_t kPartOverheadBytes = 1024;

std::string mebibytes(std::uint64_t bytes) {
  if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

std::uint64_t FormLimits::max_body_bytes() const {
  return max_files * (max_file_bytes + kPartOverheadBytes) + max_fields * (max_field_bytes + kPartOverheadBytes) +
         kPartOverheadBytes;
}

std::optional<std::string> ReceivedForm::field(std::string_view name) const {
  const auto it = std::find_if(fields_.begin(), fields_.end(), [&](const auto& f) { return f.first == name; });
  if (it == fields_.end()) return std::nullopt;
  return it->second;
}

FormFile* ReceivedForm::file(std::string_view name) {
  const auto it = std::find_if(files_.begin(), files_.end(), [&](const auto& f) { return f.field == name; });
  return it == files_.end() ? nullptr : &*it;
}

ReceivedForm receive_form(Exchange& exchange, const FormStream& body, const std::filesystem::path& folder,
                          const FormLimits& limits) {
  ReceivedForm form;
  if (!exchange.request.is_multipart_form_data()) return form;

  // After a refusal the rest of a body of announced length (within the route's bound, or the router refused
  // it unread) is read and dropped, so the client can read the answer; a body of unknown length is cut off.
  const bool drain = exchange.declared_body_length() > 0;
  // The part being read: a file being written, or a text field growing in `form.fields_`.
  std::optional<UploadFile> file;
  httplib::MultipartFormData file_header;
  std::optional<HttpError> refusal;
  bool write_failed = false;

  const auto finish_file = [&] {
    if (!file) return;
    form.files_.push_back({file_header.name, file_header.filename, file_header.content_type, file->finish()});
    file.reset();
  };
  const auto refuse = [&](HttpError error) {
    refusal.emplace(std::move(error));
    file.reset();
    return drain;
  };
  const auto start_part = [&](const httplib::MultipartFormData& header) {
    if (refusal) return true;
    finish_file();
    if (header.name.empty())
      return refuse(HttpError(400, "The form could not be read", "Each part of the form needs a name"));
    // A part with a file name is a file, whatever its size; anything else a text field.
    if (!header.filename.empty()) {
      if (form.files_.size() >= limits.max_files)
        return refuse(
            HttpError(400, "Too many files", "The form takes at most " + std::to_string(limits.max_files)));
      file.emplace(folder);
      file_header = header;
      return true;
    }
    if (form.fields_.size() >= limits.max_fields) return refuse(HttpError(400, "Too many form fields"));
    form.fields_.emplace_back(header.name, std::string());
    return true;
  };
  const auto take_content = [&](const char* data, std::size_t size) {
    if (refusal) return true;
    if (file) {
      if (file->size() + size > limits.max_file_bytes)
        return refuse(
            HttpError(400, "The uploaded file is too large", "The limit is " + mebibytes(limits.max_file_bytes)));
      write_failed = !file->write(data, size);
      return !write_failed;
    }
    auto& text = form.fields_.back().second;
    if (text.size() + size > limits.max_field_bytes) {
      return refuse(HttpError(400, "A form field is too long",
                              "'" + form.fields_.back().first + "' takes at most " +
                                  mebibytes(limits.max_field_bytes)));
    }
    text.append(data, size);
    return true;
  };

  const bool complete = body(start_part, take_content);
  if (refusal) throw *refusal;  // whether or not the rest was read
  if (write_failed) throw std::runtime_error("cannot write a form upload into " + folder.string());
  if (!complete) {
    throw HttpError(400, "The form could not be read",
                    "It is not complete multipart/form-data (a boundary, or the end of a part, is missing)");
  }
  finish_file();
  return form;
}

}  // namespace mavoli::service
