// The updater's two requests, both asynchronous on the caller's main context: the release manifest
// and the package download.
#pragma once

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "expected.h"
#include "glib_handles.h"
#include "tls_trust.h"

namespace mavoli {

// The updater's HTTPS session. Trust is the system's, plus the extra CA when one is configured
// (the same trust the HTTP bridge uses). Certificate checks are never switched off.
class UpdateHttpClient {
 public:
  static Expected<UpdateHttpClient> create(const std::optional<std::filesystem::path>& extra_ca_file,
                                           const std::string& user_agent);

  SoupSession* session() const { return session_.get(); }

 private:
  TlsTrust trust_;  // outlives the session, which reads its bundle file
  GObjectPtr<SoupSession> session_;
};

// The manifest body, or no value when the service answered 204 (nothing published).
using ManifestCallback = std::function<void(Expected<std::optional<std::string>>)>;

void fetch_update_manifest(const UpdateHttpClient& client, const std::string& url, GCancellable* cancellable,
                           ManifestCallback done);

struct DownloadObserver {
  std::function<void(std::uint64_t content_length)> started;  // 0 when the server sent no length
  std::function<void(std::uint64_t chunk_length)> chunk;      // after each chunk reached the file
};

// Streams `url` into a new file "<directory>/<file_prefix>XXXXXX<file_suffix>" and passes its path
// to `done`. On any failure the partial file is removed and only the error is reported.
void download_to_new_file(const UpdateHttpClient& client, const std::string& url,
                          const std::filesystem::path& directory, const std::string& file_prefix,
                          const std::string& file_suffix, GCancellable* cancellable,
                          DownloadObserver observer,
                          std::function<void(Expected<std::filesystem::path>)> done);

}  // namespace mavoli
