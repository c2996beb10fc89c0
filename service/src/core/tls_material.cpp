/*
 * Keeps a private certificate authority and a "localhost" server certificate in one directory.
 * ensure_tls_material loads each pair, tests it, and makes and saves a new one when the test
 * fails. The CA comes first, because the server certificate is verified against it and signed with
 * its key. The helpers report failure with an empty optional or a null pointer, which
 * ensure_tls_material turns into an Error.
 */
#include "tls_material.hpp"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "atomic_file.hpp"

namespace mavoli::service {
namespace {

namespace fs = std::filesystem;

// These deleters let unique_ptr release OpenSSL objects with their own free functions, so a failed
// step can simply return.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free_all(bio); }
};
struct ExtensionFree {
  void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};
struct BignumFree {
  void operator()(BIGNUM* number) const { BN_free(number); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Certificate = std::unique_ptr<X509, CertificateFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

struct Pair {
  Certificate certificate;
  Key key;
};

// A missing file, unreadable PEM and a key that does not belong to the certificate all give
// nullopt, which the caller takes as a reason to make a new pair. No passphrase callback is
// passed, since pem_of writes keys unencrypted.
std::optional<Pair> load_pair(const fs::path& certificate_path, const fs::path& key_path) {
  Bio certificate_bio(BIO_new_file(certificate_path.c_str(), "r"));
  Bio key_bio(BIO_new_file(key_path.c_str(), "r"));
  if (!certificate_bio || !key_bio) return std::nullopt;
  Certificate certificate(PEM_read_bio_X509(certificate_bio.get(), nullptr, nullptr, nullptr));
  Key key(PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr));
  if (!certificate || !key || X509_check_private_key(certificate.get(), key.get()) != 1) return std::nullopt;
  return Pair{std::move(certificate), std::move(key)};
}

// X509_cmp_time returns 0 when it cannot read a date, and the strict comparisons count that as not
// lasting. With `seconds` at 86400, a certificate with 20 hours left fails and one with 30 hours
// left passes.
bool lasts(const X509* certificate, long seconds) {
  std::time_t threshold = std::time(nullptr) + seconds;
  std::time_t now = std::time(nullptr);
  return X509_cmp_time(X509_get0_notAfter(certificate), &threshold) > 0 &&
         X509_cmp_time(X509_get0_notBefore(certificate), &now) < 0;
}

// The CA may only vouch for this machine: whoever reads its key (it sits in the data folder, and clients are
// told to trust it) still cannot make a certificate another site would be taken for.
constexpr const char* kLocalOnly =
    "critical,permitted;DNS:localhost,permitted;IP:127.0.0.0/255.0.0.0,"
    "permitted;IP:::1/ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff";

// Accepts a CA whose name constraints are marked critical and permit at least one subtree. The
// entries are not compared with kLocalOnly, so editing that text does not by itself replace a CA
// already on disk.
bool limited_to_this_machine(X509* ca) {
  int critical = 0;
  auto* constraints =
      static_cast<NAME_CONSTRAINTS*>(X509_get_ext_d2i(ca, NID_name_constraints, &critical, nullptr));
  if (constraints == nullptr) return false;
  const bool limited = critical == 1 && constraints->permittedSubtrees != nullptr &&
                       sk_GENERAL_SUBTREE_num(constraints->permittedSubtrees) > 0;
  // X509_get_ext_d2i hands over a decoded copy that the caller must free, so the answer is worked
  // out before this.
  NAME_CONSTRAINTS_free(constraints);
  return limited;
}

// A CA made before it was limited to this machine is replaced, with a new server certificate.
bool usable_ca(const Pair& ca, const TlsSettings& settings) {
  // X509_check_ca returns 0 for a certificate that is no CA and different positive numbers for the
  // kinds that are, hence >= 1.
  return X509_check_ca(ca.certificate.get()) >= 1 && limited_to_this_machine(ca.certificate.get()) &&
         lasts(ca.certificate.get(), settings.renew_within_seconds);
}

bool usable_server(const Pair& server, const Pair& ca, const TlsSettings& settings) {
  X509* certificate = server.certificate.get();
  // X509_verify checks the signature alone, so names and dates need their own tests. The checks
  // are compared with 1 because OpenSSL reports errors as negative values, which would otherwise
  // count as true.
  return X509_verify(certificate, X509_get0_pubkey(ca.certificate.get())) == 1 &&
         X509_check_host(certificate, "localhost", 0, 0, nullptr) == 1 &&
         X509_check_ip_asc(certificate, "127.0.0.1", 0) == 1 &&
         lasts(certificate, settings.renew_within_seconds);
}

Key new_key() {
  return Key(EVP_EC_gen("P-256"));
}

bool add_extension(X509* certificate, X509* issuer, int nid, const char* value) {
  // The context supplies the keys from which "hash" and "keyid:always" are computed, so the
  // certificate's public key must be set before its extensions are added.
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  std::unique_ptr<X509_EXTENSION, ExtensionFree> extension(
      X509V3_EXT_nconf_nid(nullptr, &context, nid, value));
  // X509_add_ext adds a copy at the end (-1), so the original is still freed here.
  return extension && X509_add_ext(certificate, extension.get(), -1) == 1;
}

bool set_random_serial(X509* certificate) {
  std::unique_ptr<BIGNUM, BignumFree> serial(BN_new());
  // A number of at most 127 bits leaves the sign bit of a 16-byte integer clear, so the serial is
  // positive and never needs a 17th byte.
  return serial && BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
         BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate)) != nullptr;
}

// A certificate for `key` named `common_name`, issued by `issuer` (itself when both are null), with
// `extensions` as (nid, value) pairs.
Certificate issue(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key, int days,
                  std::initializer_list<std::pair<int, const char*>> extensions) {
  Certificate certificate(X509_new());
  if (!certificate) return nullptr;
  X509* raw = certificate.get();
  X509_NAME* name = X509_get_subject_name(raw);
  const auto* organisation = reinterpret_cast<const unsigned char*>("Mavoli local service");
  // Version numbers start at zero, so 2 means X.509 v3, which extensions require. The end date is
  // counted from now and not from the backdated start: 397 days gives a span of 397 days and one
  // hour.
  if (X509_set_version(raw, 2) != 1 || !set_random_serial(raw) ||
      // Backdated an hour so a clock a little behind does not reject a certificate made a moment ago.
      X509_gmtime_adj(X509_getm_notBefore(raw), -3600) == nullptr ||
      X509_gmtime_adj(X509_getm_notAfter(raw), static_cast<long>(days) * 24 * 60 * 60) == nullptr ||
      X509_set_pubkey(raw, key) != 1 ||
      X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, organisation, -1, -1, 0) != 1 ||
      X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                 reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0) != 1) {
    return nullptr;
  }
  // Without an issuer the certificate serves as its own, so its subject has to be filled in before
  // the issuer name is copied from it.
  X509* issuer_certificate = issuer != nullptr ? issuer : raw;
  if (X509_set_issuer_name(raw, X509_get_subject_name(issuer_certificate)) != 1) return nullptr;
  for (const auto& [nid, value] : extensions) {
    if (!add_extension(raw, issuer_certificate, nid, value)) return nullptr;
  }
  // Signing comes last because the signature covers the names, dates, key and extensions; a later
  // change would make it invalid.
  if (X509_sign(raw, issuer_key != nullptr ? issuer_key : key, EVP_sha256()) == 0) return nullptr;
  return certificate;
}

std::optional<std::string> pem_of(X509* certificate) {
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), certificate) != 1) return std::nullopt;
  char* data = nullptr;
  // The pointer leads into the BIO's own buffer, so the text is copied before `bio` is freed.
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

std::optional<std::string> pem_of(EVP_PKEY* key) {
  Bio bio(BIO_new(BIO_s_mem()));
  // No cipher and no passphrase are given, so the key is written in plain form and the 0600 mode
  // set in save_pair is what limits who can read it.
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return std::nullopt;
  }
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

// Writes the key before the certificate: a crash in between leaves a pair that fails the key check and is
// made again next start, never a certificate whose key is lost.
Status save_pair(const Pair& pair, const fs::path& certificate_path, const fs::path& key_path) {
  // Both are encoded before either file is written, so an encoding failure leaves the files on
  // disk as they were.
  const auto key_pem = pem_of(pair.key.get());
  const auto certificate_pem = pem_of(pair.certificate.get());
  if (!key_pem || !certificate_pem) return Error{"cannot encode " + certificate_path.filename().string()};
  if (auto written = write_file_atomically(key_path, *key_pem, 0600); !written) return written.error();
  return write_file_atomically(certificate_path, *certificate_pem, 0644);
}

std::optional<Pair> make_ca(const TlsSettings& settings) {
  auto key = new_key();
  if (!key) return std::nullopt;
  // pathlen:0 lets this CA sign server certificates but no further CA. Its subject key identifier
  // is what the server certificate's authority key identifier refers to.
  auto certificate =
      issue(key.get(), "Mavoli Local Development CA", nullptr, nullptr, settings.ca_validity_days,
            {{NID_basic_constraints, "critical,CA:TRUE,pathlen:0"},
             {NID_key_usage, "critical,keyCertSign,cRLSign"},
             {NID_name_constraints, kLocalOnly},
             {NID_subject_key_identifier, "hash"}});
  if (!certificate) return std::nullopt;
  return Pair{std::move(certificate), std::move(key)};
}

std::optional<Pair> make_server(const Pair& ca, const TlsSettings& settings) {
  auto key = new_key();
  if (!key) return std::nullopt;
  // The alternative names must cover what usable_server asks for, or the certificate would be made
  // again at every start. "keyid:always" makes this fail if the CA has no subject key identifier.
  auto certificate =
      issue(key.get(), "localhost", ca.certificate.get(), ca.key.get(), settings.server_validity_days,
            {{NID_basic_constraints, "critical,CA:FALSE"},
             {NID_key_usage, "critical,digitalSignature,keyEncipherment"},
             {NID_ext_key_usage, "serverAuth"},
             {NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1"},
             {NID_subject_key_identifier, "hash"},
             {NID_authority_key_identifier, "keyid:always"}});
  if (!certificate) return std::nullopt;
  return Pair{std::move(certificate), std::move(key)};
}

}  // namespace

Result<TlsMaterial> ensure_tls_material(const fs::path& directory, const TlsSettings& settings) {
  std::error_code error;
  fs::create_directories(directory, error);
  if (error) return Error{"cannot create " + directory.string() + ": " + error.message()};
  ::chmod(directory.c_str(), 0700);

  TlsMaterial material{directory / "ca.pem", directory / "ca.key", directory / "server.pem",
                       directory / "server.key"};

  auto ca = load_pair(material.ca_certificate, material.ca_key);
  if (!ca || !usable_ca(*ca, settings)) {
    ca = make_ca(settings);
    if (!ca) return Error{"cannot generate the development certificate authority"};
    if (auto saved = save_pair(*ca, material.ca_certificate, material.ca_key); !saved) return saved.error();
    material.created_ca = true;
  }

  auto server = load_pair(material.server_certificate, material.server_key);
  // A new CA did not sign the old server certificate, so that one is replaced without a look. If a
  // run stops after saving the CA but before saving this pair, the next start finds that the old
  // certificate fails X509_verify and replaces it.
  if (material.created_ca || !server || !usable_server(*server, *ca, settings)) {
    server = make_server(*ca, settings);
    if (!server) return Error{"cannot generate the localhost certificate"};
    if (auto saved = save_pair(*server, material.server_certificate, material.server_key); !saved) {
      return saved.error();
    }
    material.created_server = true;
  }
  return material;
}

}  // namespace mavoli::service
