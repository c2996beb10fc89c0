#pragma once

#include <httplib.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mavoli::service {

// The boundary of a "multipart/form-data; boundary=..." content type (quoted or not); nullopt when there is
// none or it is not a valid boundary (1 to 70 characters).
std::optional<std::string> multipart_boundary(std::string_view content_type);

// Splits a multipart/form-data body into its parts as the bytes arrive, in pieces of any size: `part` is
// called with each part's name, file name and type as it starts, `content` with its bytes. Holds at most a
// part's headers (8 KiB) and a boundary's length of content at a time.
class MultipartParser {
 public:
  using PartHandler = std::function<bool(const httplib::MultipartFormData&)>;
  using ContentHandler = std::function<bool(const char*, std::size_t)>;

  MultipartParser(std::string boundary, PartHandler part, ContentHandler content);

  // False once the body is malformed or a handler refused; nothing further is taken then.
  bool feed(const char* data, std::size_t size);
  // Whether the closing boundary has been read.
  bool finished() const { return state_ == State::Done; }

 private:
  enum class State { Start, AfterDelimiter, Headers, Content, Done, Failed };
  bool step();
  bool start_part(std::string_view headers);

  std::string delimiter_;  // "\r\n--" + boundary
  PartHandler part_;
  ContentHandler content_;
  std::string buffer_;
  State state_ = State::Start;
};

}  // namespace mavoli::service
