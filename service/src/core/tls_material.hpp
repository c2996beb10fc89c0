#pragma once

#include <filesystem>

#include "result.hpp"

namespace mavoli::service {

// The development certificate authority and the "localhost" server certificate it signs.
struct TlsMaterial {
  std::filesystem::path ca_certificate;      // ca.pem: what clients are told to trust
  std::filesystem::path ca_key;              // ca.key (0600): kept to sign the next server certificate
  std::filesystem::path server_certificate;  // server.pem
  std::filesystem::path server_key;          // server.key (0600)
  bool created_ca = false;
  bool created_server = false;
};

struct TlsSettings {
  int ca_validity_days = 3650;
  int server_validity_days = 397;
  // A certificate this close to its end is replaced at start, so a long-running demo does not expire mid-way.
  long renew_within_seconds = 24L * 60 * 60;
};

// Makes sure `directory` holds a usable CA and server certificate: reuses what is there when it is readable,
// unexpired, matches its key, and (for the server certificate) is signed by the CA and names DNS:localhost
// and IP:127.0.0.1; otherwise generates what is missing with OpenSSL. A new CA always brings a new server
// certificate.
Result<TlsMaterial> ensure_tls_material(const std::filesystem::path& directory,
                                        const TlsSettings& settings = {});

}  // namespace mavoli::service
