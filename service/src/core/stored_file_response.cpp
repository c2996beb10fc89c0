/*
 * Streams a file from disk as an HTTP response body, with a callback that httplib runs for each
 * piece after send_stored_file has returned.
 */
#include "stored_file_response.hpp"

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "content_types.hpp"
#include "http_error.hpp"

namespace mavoli::service {

void send_stored_file(httplib::Response& response, const std::filesystem::path& path) {
  // Shared because the callback is kept in a copyable std::function and must hold the stream open
  // beyond this call.
  auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (!*file || error) throw HttpError(404, "Not found");

  // "X-Content-Type-Options: nosniff" is one of the server's default headers.
  response.set_header("Content-Security-Policy", "sandbox; default-src 'none'");
  response.set_header("Cache-Control", "private, no-cache");
  response.set_content_provider(size, std::string(content_type_for(path)),
                                [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                  // Holds at most 64 KiB at a time: a body of 150 KiB goes out as
                                  // 64, 64 and 22.
                                  std::vector<char> buffer(std::min<std::size_t>(length, 64 * 1024));
                                  file->seekg(static_cast<std::streamoff>(offset));
                                  file->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                                  const auto got = file->gcount();
                                  // No bytes where some were promised means the file shrank after
                                  // it was measured; false ends the transfer.
                                  if (got <= 0) return false;
                                  return sink.write(buffer.data(), static_cast<std::size_t>(got));
                                });
}

}  // namespace mavoli::service
