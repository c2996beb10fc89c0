// Trust for the host's HTTPS sessions (the HTTP bridge and the updater): the system's CAs, plus an
// extra CA when one is configured (--extra-ca, for a service with a private CA).
#pragma once

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <memory>
#include <string>

#include "expected.h"
#include "glib_handles.h"

namespace mavoli {

inline constexpr const char* kSystemCaBundle = "/etc/ssl/certs/ca-certificates.crt";

class TlsTrust {
 public:
  // The system's CAs only (GIO's default database).
  TlsTrust() = default;

  // The system bundle followed by the extra CA. A file database replaces the system's trust rather
  // than adding to it, so both go into one bundle. Fails when the extra file holds no certificate
  // or either file cannot be read.
  static Expected<TlsTrust> with_extra_ca(const std::string& extra_ca_file,
                                          const std::string& system_bundle = kSystemCaBundle);

  // Null for the system's CAs.
  GTlsDatabase* database() const { return database_.get(); }

  // Gives `session` this trust; leaves the session's default alone for the system's CAs. Call it
  // before the session sends anything.
  void apply_to(SoupSession* session) const;

 private:
  GObjectPtr<GTlsDatabase> database_;
  // GnuTLS reads the anchor file again whenever it sets up credentials, so the combined bundle has
  // to stay readable for as long as the database is used: it lives in an unlinked temporary file
  // reached through /proc/self/fd while this descriptor stays open.
  std::shared_ptr<UniqueFd> bundle_file_;
};

}  // namespace mavoli
