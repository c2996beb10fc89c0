/*
 * Builds a TLS database from the system's CA bundle plus one extra CA file and hands it to libsoup
 * sessions. The two files are joined in a temporary file that GIO opens through its descriptor,
 * and the database and that descriptor travel together in the returned TlsTrust.
 */
#include "tls_trust.h"

#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>

namespace mavoli {

Expected<TlsTrust> TlsTrust::with_extra_ca(const std::string& extra_ca_file, const std::string& system_bundle) {
  g_autofree char* extra = g_canonicalize_filename(extra_ca_file.c_str(), nullptr);
  g_autoptr(GError) error = nullptr;
  // Loaded only to prove that the file holds a usable certificate, then freed again. A file
  // without one gives an empty list and no error, hence the fallback text below.
  GList* certificates = g_tls_certificate_list_new_from_file(extra, &error);
  if (!certificates) {
    return Failure{std::string("extra CA ") + extra +
                   " unusable: " + (error ? error->message : "no certificate in it")};
  }
  g_list_free_full(certificates, g_object_unref);

  g_autofree char* system_pem = nullptr;
  g_autofree char* extra_pem = nullptr;
  gsize system_length = 0, extra_length = 0;
  if (!g_file_get_contents(system_bundle.c_str(), &system_pem, &system_length, &error)) {
    return Failure{"system trust bundle unreadable: " + std::string(error->message)};
  }
  if (!g_file_get_contents(extra, &extra_pem, &extra_length, &error)) {
    return Failure{"extra CA unreadable: " + std::string(error->message)};
  }
  std::string bundle(system_pem, system_length);
  // Without this, a system bundle lacking a final line break would run into the first line of the
  // extra file.
  bundle += "\n";
  bundle.append(extra_pem, extra_length);

  g_autofree char* temp_path = nullptr;
  auto fd = std::make_shared<UniqueFd>(g_file_open_tmp("mavoli-trust-XXXXXX.pem", &temp_path, &error));
  if (!fd->valid()) return Failure{"cannot write the trust bundle: " + std::string(error->message)};
  // Only the name goes away; the data stays until the descriptor closes, so no file is left behind
  // even after a crash.
  g_unlink(temp_path);
  for (size_t written = 0; written < bundle.size();) {
    ssize_t n = write(fd->get(), bundle.data() + written, bundle.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Failure{"cannot write the trust bundle: " + std::string(g_strerror(errno))};
    written += static_cast<size_t>(n);
  }
  std::string path = "/proc/self/fd/" + std::to_string(fd->get());
  GTlsDatabase* database = g_tls_file_database_new(path.c_str(), &error);
  if (!database) return Failure{"cannot load the trust bundle: " + std::string(error->message)};
  TlsTrust trust;
  trust.database_ = adopt(database);
  trust.bundle_file_ = std::move(fd);
  return trust;
}

void TlsTrust::apply_to(SoupSession* session) const {
  if (database_) soup_session_set_tls_database(session, database_.get());
}

}  // namespace mavoli
