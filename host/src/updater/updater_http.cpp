/*
 * Fetches the manifest into memory and streams a package into a new file, both as asynchronous
 * libsoup requests. A download opens its file only after the response passes the trust and status
 * checks, then alternates one read with one write until an empty read ends the body. One heap
 * object holds the state and passes from callback to callback. Every end goes through
 * finish_download() or fail_download(), which release that object before calling done; a failure
 * also deletes the partial file.
 */
#include "updater_http.h"

#include <fcntl.h>
#include <gio/gunixoutputstream.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "glib_handles.h"

namespace mavoli {
namespace {

// Upper limit of one read, and so of one progress step. A 150000-byte package takes at least three
// reads, of 65536, 65536 and 18928 bytes when each is full, plus the empty one that marks the end.
constexpr gsize kDownloadChunkBytes = 64 * 1024;

// Async callbacks receive the operation as a raw user-data pointer; ownership goes out with
// hand_over() and comes back with take_back(), so exactly one owner exists at any time.
template <class Op>
gpointer hand_over(std::unique_ptr<Op> op) {
  return op.release();
}
// Called first in each callback, so every early return frees the operation.
template <class Op>
std::unique_ptr<Op> take_back(gpointer data) {
  return std::unique_ptr<Op>(static_cast<Op*>(data));
}

// Gives "HTTP 404 Not Found", or just "HTTP 404" without a reason phrase. A 302 gets the extra
// note because it is reported as a failure here.
std::string http_status_text(SoupMessage* message) {
  std::string text = "HTTP " + std::to_string(soup_message_get_status(message));
  if (const char* reason = soup_message_get_reason_phrase(message); reason && *reason)
    text += std::string(" ") + reason;
  if (SOUP_STATUS_IS_REDIRECTION(soup_message_get_status(message))) text += " (redirects are not followed)";
  return text;
}

bool is_success(SoupMessage* message) {
  const unsigned status = soup_message_get_status(message);
  return status >= 200 && status < 300;
}

// A GET that never follows a redirect: the manifest names the package's https address, and a
// redirect could lead anywhere (plain http included). Null when the URL cannot be parsed.
GObjectPtr<SoupMessage> new_get(const std::string& url) {
  auto message = adopt(soup_message_new(SOUP_METHOD_GET, url.c_str()));
  if (message) soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
  return message;
}

// Checked on every answer before it is used: over a resumed TLS session libsoup has been seen to
// deliver a response whose certificate it reports as untrusted without refusing it (an earlier
// session with wider trust in the same process is enough).
Status check_peer_trust(SoupMessage* message) {
  if (soup_message_get_tls_peer_certificate_errors(message) == 0) return {};
  return Failure{"the server's TLS certificate is not trusted"};
}

// Keeps the message alive until the answer is in, since the callback still reads its certificate
// errors and status.
struct ManifestRequest {
  GObjectPtr<SoupMessage> message;
  ManifestCallback done;
};

void on_manifest_read(GObject* source, GAsyncResult* result, gpointer data) {
  auto request = take_back<ManifestRequest>(data);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GBytes) body = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
  // Cancelling the request also ends here, with the cancellation as the error.
  if (!body) {
    request->done(Failure{std::string("update check failed: ") + error->message});
    return;
  }
  SoupMessage* message = request->message.get();
  // Comes before the status is looked at, so even "no update" is not believed from an untrusted
  // server.
  if (Status trusted = check_peer_trust(message); !trusted) {
    request->done(Failure{"update check failed: " + trusted.error()});
    return;
  }
  // Has to precede the success test: 204 is also a 2xx status, and its empty body would otherwise
  // be handed on as a manifest.
  if (soup_message_get_status(message) == SOUP_STATUS_NO_CONTENT) {
    request->done(std::optional<std::string>());
    return;
  }
  if (!is_success(message)) {
    request->done(Failure{"update check failed: " + http_status_text(message)});
    return;
  }
  gsize size = 0;
  const auto* bytes = static_cast<const char*>(g_bytes_get_data(body, &size));
  // The data pointer may be null for an empty body, which std::string must not be given. The
  // explicit size keeps any zero bytes in the body.
  request->done(std::optional<std::string>(std::string(bytes ? bytes : "", size)));
}

struct DownloadOperation {
  GObjectPtr<SoupMessage> message;
  GObjectPtr<GCancellable> cancellable;
  GObjectPtr<GInputStream> body;
  GObjectPtr<GOutputStream> file_stream;
  // GIO does not copy the buffer of an asynchronous write, so the chunk must stay alive until
  // on_chunk_written().
  GBytes* pending_chunk = nullptr;  // the chunk being written; owned
  // Empty until the file has been created; fail_download() uses this to tell whether there is
  // anything to delete.
  std::filesystem::path path;
  // Zero means unknown and turns off the length check in finish_download().
  std::uint64_t content_length = 0;
  std::uint64_t received = 0;
  DownloadObserver observer;
  std::function<void(Expected<std::filesystem::path>)> done;

  // Frees the chunk when its write failed or was cancelled; after a good write the pointer is
  // already null.
  ~DownloadOperation() {
    if (pending_chunk) g_bytes_unref(pending_chunk);
  }
};

// Closes and deletes the file, then destroys the operation, and only then reports. The callback
// thus finds no partial file and no open stream.
void fail_download(std::unique_ptr<DownloadOperation> op, const std::string& message) {
  op->file_stream.reset();
  if (!op->path.empty()) g_unlink(op->path.c_str());
  auto done = std::move(op->done);
  op.reset();
  done(Failure{"update download failed: " + message});
}

void read_next_chunk(std::unique_ptr<DownloadOperation> op);

void on_chunk_written(GObject* source, GAsyncResult* result, gpointer data) {
  auto op = take_back<DownloadOperation>(data);
  g_autoptr(GError) error = nullptr;
  if (!g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, &error)) {
    // Built before op is given away, since op is null after the move.
    std::string message = "cannot write " + op->path.string() + ": " + error->message;
    fail_download(std::move(op), message);
    return;
  }
  // A successful write_all has written the whole chunk, so its size is the number of bytes
  // written.
  const gsize written = g_bytes_get_size(op->pending_chunk);
  // Clears the member as well, otherwise the destructor would release the chunk a second time.
  g_bytes_unref(std::exchange(op->pending_chunk, nullptr));
  op->received += written;
  if (op->observer.chunk) op->observer.chunk(written);
  // The next read starts only after this write has ended, which keeps the bytes in order and at
  // most one chunk in memory here.
  read_next_chunk(std::move(op));
}

void finish_download(std::unique_ptr<DownloadOperation> op) {
  // A connection may end early without a read error. With 1000 bytes announced and 600 received,
  // the download fails here instead of passing on a short file.
  if (op->content_length != 0 && op->received != op->content_length) {
    std::string message = "the server sent " + std::to_string(op->received) + " of " +
                          std::to_string(op->content_length) + " bytes";
    fail_download(std::move(op), message);
    return;
  }
  g_autoptr(GError) error = nullptr;
  // Closed explicitly because an error on closing would go unnoticed if the stream were merely
  // released. This call blocks and takes no cancellable.
  if (!g_output_stream_close(op->file_stream.get(), nullptr, &error)) {
    std::string message = "cannot write " + op->path.string() + ": " + error->message;
    fail_download(std::move(op), message);
    return;
  }
  op->file_stream.reset();
  auto done = std::move(op->done);
  auto path = op->path;
  // Destroyed before done runs, so the callback receives a closed file and sole responsibility for
  // it.
  op.reset();
  done(std::move(path));
}

void on_chunk_read(GObject* source, GAsyncResult* result, gpointer data) {
  auto op = take_back<DownloadOperation>(data);
  g_autoptr(GError) error = nullptr;
  GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
  // Null is an error or a cancellation, while an empty chunk is the regular end of the body.
  if (!chunk) {
    fail_download(std::move(op), error->message);
    return;
  }
  if (g_bytes_get_size(chunk) == 0) {
    g_bytes_unref(chunk);
    finish_download(std::move(op));
    return;
  }
  op->pending_chunk = chunk;
  gsize size = 0;
  const void* bytes = g_bytes_get_data(chunk, &size);
  // Both pointers are read before the call, because the order in which arguments are evaluated is
  // unspecified and hand_over() empties op.
  GOutputStream* out = op->file_stream.get();
  GCancellable* cancellable = op->cancellable.get();
  g_output_stream_write_all_async(out, bytes, size, G_PRIORITY_DEFAULT, cancellable, on_chunk_written,
                                  hand_over(std::move(op)));
}

void read_next_chunk(std::unique_ptr<DownloadOperation> op) {
  GInputStream* body = op->body.get();
  GCancellable* cancellable = op->cancellable.get();
  g_input_stream_read_bytes_async(body, kDownloadChunkBytes, G_PRIORITY_DEFAULT, cancellable, on_chunk_read,
                                  hand_over(std::move(op)));
}

Expected<std::filesystem::path> open_new_file(DownloadOperation& op, const std::filesystem::path& directory,
                                              const std::string& prefix, const std::string& suffix) {
  // Succeeds when the folder already exists; folders it has to create are accessible to the
  // current user only.
  if (g_mkdir_with_parents(directory.c_str(), 0700) != 0)
    return Failure{"cannot create " + directory.string() + ": " + std::strerror(errno)};
  std::string name_template = (directory / (prefix + "XXXXXX" + suffix)).string();
  // Replaces the six X in place, so "mavoli-update-XXXXXX.deb" may become
  // "mavoli-update-k3Qx9a.deb" and name_template then holds the real name. The file is always
  // newly created, never an existing one.
  const int fd = g_mkstemp_full(name_template.data(), O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return Failure{"cannot create a file in " + directory.string() + ": " + std::strerror(errno)};
  // The stream now owns the descriptor, so releasing the stream closes it.
  op.file_stream = adopt(g_unix_output_stream_new(fd, /*close_fd=*/TRUE));
  return std::filesystem::path(name_template);
}

// Carries the file naming until the response arrives, as no file is created for a refused one.
struct DownloadStart {
  std::unique_ptr<DownloadOperation> op;
  std::filesystem::path directory;
  std::string prefix;
  std::string suffix;
};

void on_download_response(GObject* source, GAsyncResult* result, gpointer data) {
  auto start = take_back<DownloadStart>(data);
  auto op = std::move(start->op);
  g_autoptr(GError) error = nullptr;
  op->body = adopt(soup_session_send_finish(SOUP_SESSION(source), result, &error));
  if (!op->body) {
    fail_download(std::move(op), error->message);
    return;
  }
  if (Status trusted = check_peer_trust(op->message.get()); !trusted) {
    fail_download(std::move(op), trusted.error());
    return;
  }
  if (!is_success(op->message.get())) {
    fail_download(std::move(op), http_status_text(op->message.get()));
    return;
  }
  SoupMessageHeaders* headers = soup_message_get_response_headers(op->message.get());
  // Only a body framed by Content-Length has a known size; with chunked encoding content_length
  // stays 0.
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
    op->content_length = static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers));

  auto path = open_new_file(*op, start->directory, start->prefix, start->suffix);
  if (!path) {
    fail_download(std::move(op), path.error());
    return;
  }
  // Stored before the first read, so any later failure can delete the file.
  op->path = path.value();
  if (op->observer.started) op->observer.started(op->content_length);
  read_next_chunk(std::move(op));
}

}  // namespace

Expected<UpdateHttpClient> UpdateHttpClient::create(const std::optional<std::filesystem::path>& extra_ca_file,
                                                    const std::string& user_agent) {
  UpdateHttpClient client;
  if (extra_ca_file) {
    auto trust = TlsTrust::with_extra_ca(extra_ca_file->string());
    if (!trust) return Failure{trust.error()};
    client.trust_ = std::move(trust).value();
  }
  // The timeout is in seconds and applies to socket operations, so it ends a stalled transfer but
  // does not limit how long a large download may take.
  client.session_ =
      adopt(soup_session_new_with_options("user-agent", user_agent.c_str(), "timeout", 60, nullptr));
  client.trust_.apply_to(client.session_.get());
  return client;
}

void fetch_update_manifest(const UpdateHttpClient& client, const std::string& url, GCancellable* cancellable,
                           ManifestCallback done) {
  auto owned = new_get(url);
  // An address that cannot be parsed is reported at once, so done may run before this function
  // returns.
  if (!owned) {
    done(Failure{"update check failed: invalid update address " + url});
    return;
  }
  // Taken before ownership moves into the request, which keeps the pointer valid for the calls
  // below.
  SoupMessage* message = owned.get();
  auto request = std::make_unique<ManifestRequest>(
      ManifestRequest{std::move(owned), std::move(done)});
  soup_message_headers_replace(soup_message_get_request_headers(message), "Accept", "application/json");
  soup_session_send_and_read_async(client.session(), message, G_PRIORITY_DEFAULT, cancellable,
                                   on_manifest_read, hand_over(std::move(request)));
}

void download_to_new_file(const UpdateHttpClient& client, const std::string& url,
                          const std::filesystem::path& directory, const std::string& file_prefix,
                          const std::string& file_suffix, GCancellable* cancellable,
                          DownloadObserver observer,
                          std::function<void(Expected<std::filesystem::path>)> done) {
  auto owned = new_get(url);
  if (!owned) {
    done(Failure{"update download failed: invalid package address " + url});
    return;
  }
  SoupMessage* message = owned.get();
  // The signature covers the bytes as published; a transparently decoded body would not match it,
  // and progress would no longer add up to Content-Length.
  soup_message_disable_feature(message, SOUP_TYPE_CONTENT_DECODER);

  auto op = std::make_unique<DownloadOperation>();
  op->message = std::move(owned);
  // The operation holds its own reference, because the Updater cancels and then drops its own on
  // destruction while reads and writes may still be pending.
  op->cancellable = retain(cancellable);
  op->observer = std::move(observer);
  op->done = std::move(done);
  auto start =
      std::make_unique<DownloadStart>(DownloadStart{std::move(op), directory, file_prefix, file_suffix});
  soup_session_send_async(client.session(), message, G_PRIORITY_DEFAULT, cancellable, on_download_response,
                          hand_over(std::move(start)));
}

}  // namespace mavoli
