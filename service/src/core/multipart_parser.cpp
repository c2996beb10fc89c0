/*
 * Parses a multipart/form-data body as it arrives in pieces, without collecting a whole part's
 * content first. feed appends bytes to buffer_ and runs step until it can go no further; step
 * moves from Start through AfterDelimiter, Headers and Content, returns to AfterDelimiter at the
 * next delimiter, and ends in Done or Failed. start_part passes a part's headers to the part
 * handler before its content goes to the content handler in one or more chunks. Either handler
 * stops the parse by returning false.
 */
#include "multipart_parser.hpp"

#include <algorithm>
#include <cctype>

namespace mavoli::service {
namespace {

constexpr std::size_t kMaxHeaderBytes = 8 * 1024;

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The parameter `name` of a header value such as `form-data; name="file"; filename="a.png"`.
std::optional<std::string> parameter(std::string_view value, std::string_view name) {
  // Keys are lowered before they are compared, so `name` must be given in lower case.
  std::size_t at = value.find(';');
  while (at != std::string_view::npos) {
    auto rest = trim(value.substr(at + 1));
    const auto equals = rest.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const auto key = lower(trim(rest.substr(0, equals)));
    rest = trim(rest.substr(equals + 1));
    std::string text;
    std::size_t end = 0;
    if (!rest.empty() && rest.front() == '"') {
      end = 1;
      while (end < rest.size() && rest[end] != '"') {
        // A backslash makes the next character literal, so "a\"b" reads as a"b and the quote does
        // not end the value.
        if (rest[end] == '\\' && end + 1 < rest.size()) ++end;
        text += rest[end++];
      }
      if (end >= rest.size()) return std::nullopt;  // unterminated quote
      ++end;
    } else {
      end = std::min(rest.find(';'), rest.size());
      text = std::string(trim(rest.substr(0, end)));
    }
    if (key == name) return text;
    // The search starts behind the value, so a semicolon inside quotes, as in name="a;b", is not
    // taken for a separator.
    const auto next = rest.find(';', end);
    if (next == std::string_view::npos) return std::nullopt;
    // `next` counts from the start of `rest`, which is a view into `value`; the pointer difference
    // turns it into a position in `value`.
    at = static_cast<std::size_t>(rest.data() + next - value.data());
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> multipart_boundary(std::string_view content_type) {
  if (!lower(trim(content_type.substr(0, content_type.find(';')))).starts_with("multipart/form-data"))
    return std::nullopt;
  auto boundary = parameter(content_type, "boundary");
  // 70 characters is the longest boundary RFC 2046 allows. Its case is kept, because delimiters
  // are matched exactly.
  if (!boundary || boundary->empty() || boundary->size() > 70) return std::nullopt;
  return boundary;
}

MultipartParser::MultipartParser(std::string boundary, PartHandler part, ContentHandler content)
    : delimiter_("\r\n--" + boundary), part_(std::move(part)), content_(std::move(content)) {}

// True means only that nothing has failed so far, not that the closing delimiter was seen. After a
// failure, each later call returns false.
bool MultipartParser::feed(const char* data, std::size_t size) {
  if (state_ == State::Failed) return false;
  if (state_ == State::Done) return true;  // the epilogue is ignored
  buffer_.append(data, size);
  while (step()) {
  }
  return state_ != State::Failed;
}

// Takes one step on the buffered bytes; false when more bytes are needed (or the body failed).
bool MultipartParser::step() {
  const auto fail = [this] {
    state_ = State::Failed;
    buffer_.clear();
    return false;
  };
  switch (state_) {
    case State::Start: {
      // The body opens with the first delimiter (without the line break before it).
      const auto first = std::string_view(delimiter_).substr(2);
      if (buffer_.size() < first.size()) {
        // Too few bytes to decide: a matching beginning waits for more, a mismatch fails at once.
        return std::string_view(buffer_) == first.substr(0, buffer_.size()) ? false : fail();
      }
      if (!buffer_.starts_with(first)) return fail();
      buffer_.erase(0, first.size());
      state_ = State::AfterDelimiter;
      return true;
    }
    case State::AfterDelimiter: {
      // Two bytes decide what follows the delimiter: "--" closes the body, a line break opens
      // another part.
      if (buffer_.size() < 2) return false;
      if (buffer_.starts_with("--")) {
        state_ = State::Done;
        buffer_.clear();
        return false;
      }
      if (!buffer_.starts_with("\r\n")) return fail();
      buffer_.erase(0, 2);
      state_ = State::Headers;
      return true;
    }
    case State::Headers: {
      // A part without headers starts with the blank line at once.
      const auto end = buffer_.starts_with("\r\n") ? 0 : buffer_.find("\r\n\r\n");
      // Failing here bounds the buffer when the blank line never comes.
      if (end == std::string::npos) return buffer_.size() > kMaxHeaderBytes ? fail() : false;
      if (end > kMaxHeaderBytes) return fail();
      const std::string headers = buffer_.substr(0, end);
      // Drops the headers and their closing blank line: 2 bytes when there were no headers,
      // otherwise the 4 of "\r\n\r\n".
      buffer_.erase(0, end == 0 ? 2 : end + 4);
      if (!start_part(headers)) return fail();
      state_ = State::Content;
      return true;
    }
    case State::Content: {
      const auto at = buffer_.find(delimiter_);
      if (at != std::string::npos) {
        // The handler is not called with zero bytes, so an empty part shows up only through the
        // part handler.
        if (at > 0 && !content_(buffer_.data(), at)) return fail();
        buffer_.erase(0, at + delimiter_.size());
        state_ = State::AfterDelimiter;
        return true;
      }
      // Everything but a tail that could be the start of the delimiter is content.
      if (buffer_.size() < delimiter_.size()) return false;
      // The delimiter may be split between two feeds, so its length less one stays buffered. With
      // a 6-byte delimiter and 10 bytes buffered, 5 are passed on and 5 kept.
      const auto safe = buffer_.size() - (delimiter_.size() - 1);
      if (!content_(buffer_.data(), safe)) return fail();
      buffer_.erase(0, safe);
      return false;
    }
    case State::Done:
    case State::Failed:
      return false;
  }
  return false;
}

bool MultipartParser::start_part(std::string_view headers) {
  httplib::MultipartFormData header;
  while (!headers.empty()) {
    const auto end = std::min(headers.find("\r\n"), headers.size());
    const auto line = headers.substr(0, end);
    // The last line has no line break left, so the step is clamped: remove_prefix past the end
    // would be undefined.
    headers.remove_prefix(std::min(end + 2, headers.size()));
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    const auto name = lower(trim(line.substr(0, colon)));
    const auto value = trim(line.substr(colon + 1));
    if (name == "content-disposition") {
      if (lower(trim(value.substr(0, value.find(';')))) != "form-data") return false;
      header.name = parameter(value, "name").value_or("");
      header.filename = parameter(value, "filename").value_or("");
    } else if (name == "content-type") {
      header.content_type = std::string(value);
    }
  }
  // A part without headers skips the loop and reaches the handler with empty fields.
  return part_(header);
}

}  // namespace mavoli::service
