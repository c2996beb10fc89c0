/*
 * Sends one blocking HTTP request at a time through a shared libsoup session and reports how it
 * ended, how many bytes came back and, on request, whether they matched the benchmark's pattern.
 * create() builds the session around a loaded trust database, and the client owns it until
 * destruction. get() and post() each build a message and hand it to exchange(), which sends it and
 * drains the body. Failures come back as text in the result or through the error pointer, not as
 * exceptions.
 */
#include "soup_direct.h"

#include <vector>

#include "bench_pattern.h"

namespace bench {
namespace {

// Leaves ok at its default of false, so callers can tell that nothing was sent.
DirectResult failed(std::string error) {
  DirectResult result;
  result.error = std::move(error);
  return result;
}

constexpr size_t kReadSlice = 64 * 1024;
constexpr size_t kKeptAnswer = 4096;

}  // namespace

// On failure this returns null and writes the reason through error, which must therefore not be
// null. On success error is left untouched.
std::unique_ptr<DirectClient> DirectClient::create(const std::string& trust_bundle, std::string* error) {
  g_autoptr(GError) tls_error = nullptr;
  GTlsDatabase* trust = g_tls_file_database_new(trust_bundle.c_str(), &tls_error);
  if (!trust) {
    *error = "cannot load " + trust_bundle + ": " + tls_error->message;
    return nullptr;
  }
  SoupSession* session = soup_session_new_with_options("user-agent", "Mavoli/0.2.12", "max-conns-per-host", 6,
                                                       "max-conns", 32, "tls-database", trust, nullptr);
  // The session holds its own reference to the database, so dropping this one leaves the session
  // as the owner; keeping it would leak the database.
  g_object_unref(trust);
  // The constructor is private, so std::make_unique could not reach it.
  return std::unique_ptr<DirectClient>(new DirectClient(session));
}

DirectClient::~DirectClient() {
  g_object_unref(session_);
}

DirectResult DirectClient::get(const std::string& url, bool check_pattern) {
  SoupMessage* message = soup_message_new("GET", url.c_str());
  // A null message means the URL could not be parsed, so there is nothing to unref on this path.
  if (!message) return failed("invalid url " + url);
  DirectResult result = exchange(message, check_pattern);
  g_object_unref(message);
  return result;
}

DirectResult DirectClient::post(const std::string& url, GBytes* body) {
  SoupMessage* message = soup_message_new("POST", url.c_str());
  if (!message) return failed("invalid url " + url);
  // The message takes its own reference to the bytes, so the caller still has to release body.
  soup_message_set_request_body_from_bytes(message, "application/octet-stream", body);
  DirectResult result = exchange(message, false);
  g_object_unref(message);
  return result;
}

// Borrows the message: the caller unrefs it afterwards on success and failure alike. ok becomes
// true only once the body has been read to its end.
DirectResult DirectClient::exchange(SoupMessage* message, bool check_pattern) {
  DirectResult result;
  g_autoptr(GError) error = nullptr;
  GInputStream* stream = soup_session_send(session_, message, nullptr, &error);
  if (!stream) {
    result.error = error->message;
    return result;
  }
  // A stream comes back for HTTP error answers too, so a 404 with a complete body ends with ok
  // true and status 404; callers must check both.
  result.status = soup_message_get_status(message);
  std::vector<uint8_t> buffer(kReadSlice);
  for (;;) {
    // A read may return fewer bytes than the slice holds, so everything below uses read and not
    // the buffer size.
    gssize read = g_input_stream_read(stream, buffer.data(), buffer.size(), nullptr, &error);
    if (read < 0) {
      // status, body_bytes and pattern_ok keep what was gathered before the failure, while ok
      // stays false.
      result.error = error->message;
      g_object_unref(stream);
      return result;
    }
    if (read == 0) break;
    // body_bytes still excludes this read, so it is the offset of the chunk's first byte in the
    // whole body. After reads of 65536 and 1000 bytes, the third chunk is checked from offset
    // 66536. It must be increased only after this check. One mismatch leaves pattern_ok false for
    // good, but the body is still drained and counted.
    if (check_pattern && !chunk_matches_pattern(buffer.data(), static_cast<size_t>(read), result.body_bytes))
      result.pattern_ok = false;
    // The limit applies to the running total including this read: a first read of 4096 bytes is
    // kept, one of 4097 is not.
    if (result.body_bytes + read <= kKeptAnswer)
      result.body_text.append(buffer.begin(), buffer.begin() + read);
    result.body_bytes += static_cast<uint64_t>(read);
  }
  // The whole body has already been read, so an error while closing is ignored and does not change
  // the result.
  g_input_stream_close(stream, nullptr, nullptr);
  g_object_unref(stream);
  result.ok = true;
  return result;
}

}  // namespace bench
