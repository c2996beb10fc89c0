/*
 * Checks the certificate files that ensure_tls_material keeps in a directory, by reading them back
 * from disk and verifying them with OpenSSL. Each test runs it on a temporary folder, damages,
 * removes or plants files, runs it again, and looks at the created flags and at whether the PEM
 * text changed. Helpers load certificates and keys, and can also issue test certificates signed by
 * a CA's real key, so the limits on that CA are tested by verification itself. The OpenSSL objects
 * the helpers return belong to the caller, who must free them.
 */
#include "core/tls_material.hpp"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <fstream>

#include "service_test_support.hpp"

namespace mavoli::service {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

// Binary mode keeps the bytes as stored, so two results can be compared to see whether a file was
// rewritten. A file that cannot be opened gives an empty string.
std::string read_all(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Gives null both when the file cannot be opened and when it holds no readable PEM certificate.
// BIO_free accepts null, so one path covers both cases.
X509* load_certificate(const fs::path& path) {
  BIO* bio = BIO_new_file(path.c_str(), "r");
  X509* certificate = bio != nullptr ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  return certificate;
}

// Full chain verification as a TLS client does it: trusted CA, purpose, host name and address.
bool chain_verifies(const TlsMaterial& material, const char* host, const char* ip) {
  X509* ca = load_certificate(material.ca_certificate);
  X509* server = load_certificate(material.server_certificate);
  X509_STORE* store = X509_STORE_new();
  X509_STORE_CTX* context = X509_STORE_CTX_new();
  // The order matters: the certificates are checked for null before the store and context use
  // them. A failed load returns false, just like a rejected chain.
  bool ok = ca != nullptr && server != nullptr && X509_STORE_add_cert(store, ca) == 1 &&
            X509_STORE_CTX_init(context, store, server, nullptr) == 1;
  if (ok) {
    // The parameters belong to the context and must not be freed here.
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context);
    X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
    // A null host or address leaves that check out, so a caller can test one at a time. Length 0
    // tells OpenSSL to measure the string itself.
    if (host != nullptr) X509_VERIFY_PARAM_set1_host(param, host, 0);
    if (ip != nullptr) X509_VERIFY_PARAM_set1_ip_asc(param, ip);
    ok = X509_verify_cert(context) == 1;
  }
  // The context refers to the store and the server certificate, so it goes first. The store holds
  // its own reference to the CA, which is why ca is still freed separately.
  X509_STORE_CTX_free(context);
  X509_STORE_free(store);
  X509_free(server);
  X509_free(ca);
  return ok;
}

EVP_PKEY* load_key(const fs::path& path) {
  BIO* bio = BIO_new_file(path.c_str(), "r");
  EVP_PKEY* key = bio != nullptr ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  return key;
}

bool add_extension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  // With no configuration database, a value must be complete in itself and cannot point to a named
  // section.
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_nconf_nid(nullptr, &context, nid, value);
  // Position -1 appends. X509_add_ext stores a copy, so the extension made here is still ours to
  // free.
  const bool added = extension != nullptr && X509_add_ext(certificate, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

// A certificate for `key` with the given extensions, signed by `issuer_key` (self-signed when `issuer` is
// null): what someone holding a CA's key could make.
X509* issue(EVP_PKEY* key, const char* name, X509* issuer, EVP_PKEY* issuer_key,
            std::initializer_list<std::pair<int, const char*>> extensions) {
  X509* certificate = X509_new();
  // The version field counts from zero, so 2 means X.509 version 3, the version that allows
  // extensions.
  X509_set_version(certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), 7);
  // Validity starts an hour in the past, so the certificate is already valid when it is verified
  // straight away.
  X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
  X509_set_pubkey(certificate, key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
  // A self-signed certificate is its own signer, so its subject must be filled in before the
  // issuer name is copied from it.
  X509* signer = issuer != nullptr ? issuer : certificate;
  X509_set_issuer_name(certificate, X509_get_subject_name(signer));
  for (const auto& [nid, value] : extensions) EXPECT_TRUE(add_extension(certificate, signer, nid, value));
  // Signing comes last because the signature covers the fields and extensions set above; a change
  // after this would make it fail to verify.
  X509_sign(certificate, issuer_key, EVP_sha256());
  return certificate;
}

// Whether a client trusting only `ca` accepts `leaf` for `host`.
bool accepted(X509* ca, X509* leaf, const char* host) {
  // Takes certificates in memory, so a test can try leaves that never reach the disk.
  // X509_verify_cert also applies the CA's name constraints, which is what the callers rely on.
  X509_STORE* store = X509_STORE_new();
  X509_STORE_CTX* context = X509_STORE_CTX_new();
  X509_STORE_add_cert(store, ca);
  X509_STORE_CTX_init(context, store, leaf, nullptr);
  X509_VERIFY_PARAM_set1_host(X509_STORE_CTX_get0_param(context), host, 0);
  const bool ok = X509_verify_cert(context) == 1;
  X509_STORE_CTX_free(context);
  X509_STORE_free(store);
  return ok;
}

mode_t mode_of(const fs::path& path) {
  // Starts zeroed, so a failed stat gives mode 0, which cannot pass for 0600.
  struct stat info {};
  ::stat(path.c_str(), &info);
  // The mask drops the file type bits and keeps the permissions.
  return info.st_mode & 0777;
}

TEST(TlsMaterial, CreatesAChainThatVerifiesForLocalhostOnly) {
  TemporaryFolder folder;
  const auto material = ensure_tls_material(folder.path() / "tls");
  ASSERT_TRUE(material.ok()) << material.error().message;
  EXPECT_TRUE(material->created_ca);
  EXPECT_TRUE(material->created_server);
  EXPECT_EQ(mode_of(material->server_key), 0600u);
  EXPECT_EQ(mode_of(material->ca_key), 0600u);
  EXPECT_TRUE(chain_verifies(*material, "localhost", nullptr));
  // An address is matched against the certificate's IP entries, not its DNS names, so localhost
  // passing does not cover this case.
  EXPECT_TRUE(chain_verifies(*material, nullptr, "127.0.0.1"));
  EXPECT_FALSE(chain_verifies(*material, "example.com", nullptr));
  EXPECT_FALSE(chain_verifies(*material, nullptr, "10.0.0.1"));
}

// The steps share one directory and each starts from the files the last one left, so their order
// cannot be changed freely.
TEST(TlsMaterial, ReusesGoodFilesAndReplacesBrokenOrExpiringOnes) {
  TemporaryFolder folder;
  const auto directory = folder.path() / "tls";
  const auto first = ensure_tls_material(directory);
  ASSERT_TRUE(first.ok());
  const auto ca_pem = read_all(first->ca_certificate);
  const auto server_pem = read_all(first->server_certificate);

  const auto again = ensure_tls_material(directory);
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(again->created_ca);
  EXPECT_FALSE(again->created_server);
  EXPECT_EQ(read_all(again->server_certificate), server_pem);

  // An unreadable server certificate is made again under the same CA.
  std::ofstream(first->server_certificate, std::ios::trunc) << "-----BEGIN CERTIFICATE-----\ngarbage\n";
  const auto repaired = ensure_tls_material(directory);
  ASSERT_TRUE(repaired.ok());
  EXPECT_FALSE(repaired->created_ca);
  EXPECT_TRUE(repaired->created_server);
  EXPECT_EQ(read_all(repaired->ca_certificate), ca_pem);
  EXPECT_TRUE(chain_verifies(*repaired, "localhost", nullptr));

  // A certificate at the end of its life is replaced at the next start.
  TlsSettings short_lived;
  // Zero days makes a certificate that is due for replacement as soon as it is written.
  short_lived.server_validity_days = 0;
  // The repaired certificate is still good and would be reused, so it must go for the short
  // lifetime to take effect.
  fs::remove(first->server_certificate);
  const auto expiring = ensure_tls_material(directory, short_lived);
  ASSERT_TRUE(expiring.ok());
  ASSERT_TRUE(expiring->created_server);
  // This run uses the default settings, so the replacement is triggered by the file on disk.
  EXPECT_TRUE(ensure_tls_material(directory)->created_server);

  // Without its key the CA cannot sign, so both are made anew.
  fs::remove(first->ca_key);
  // The CA certificate itself is still in place here; only its key is gone. A new CA also means a
  // new server certificate, as the old one was signed by the lost key.
  const auto renewed = ensure_tls_material(directory);
  ASSERT_TRUE(renewed.ok());
  EXPECT_TRUE(renewed->created_ca);
  EXPECT_TRUE(renewed->created_server);
  EXPECT_NE(read_all(renewed->ca_certificate), ca_pem);
  EXPECT_TRUE(chain_verifies(*renewed, "localhost", nullptr));
}

// Clients are told to trust the development CA, and its key sits in the data folder: the CA can only vouch
// for this machine, so that key cannot be used to pass for another site.
TEST(TlsMaterial, TheCaVouchesOnlyForThisMachine) {
  TemporaryFolder folder;
  const auto material = ensure_tls_material(folder.path() / "tls");
  ASSERT_TRUE(material.ok());
  X509* ca = load_certificate(material->ca_certificate);
  EVP_PKEY* ca_key = load_key(material->ca_key);
  // One key serves all the leaves, so the rows differ only in their names.
  EVP_PKEY* key = EVP_EC_gen("P-256");
  ASSERT_TRUE(ca != nullptr && ca_key != nullptr && key != nullptr);
  struct Case {
    const char* host;
    const char* names;
    bool accepted;
  };
  // The last two rows ask for localhost, which is allowed, yet must fail: one name or address
  // outside the limit spoils the whole certificate, even when the client asked for another. The
  // app.localhost row shows that names below localhost are covered too.
  for (const auto& c : {Case{"localhost", "DNS:localhost", true}, Case{"app.localhost", "DNS:app.localhost", true},
                        Case{"bank.example", "DNS:bank.example", false},
                        Case{"localhost", "DNS:localhost,DNS:bank.example", false},
                        Case{"localhost", "DNS:localhost,IP:10.1.2.3", false}}) {
    // The leaf is signed with the CA's real key, so the signature is valid in the refused rows as
    // well and the names decide the result.
    X509* leaf = issue(key, c.host, ca, ca_key,
                       {{NID_basic_constraints, "critical,CA:FALSE"}, {NID_subject_alt_name, c.names}});
    EXPECT_EQ(accepted(ca, leaf, c.host), c.accepted) << c.names;
    X509_free(leaf);
  }
  EVP_PKEY_free(key);
  EVP_PKEY_free(ca_key);
  X509_free(ca);
}

// A CA made before that limit existed (no name constraints) is replaced at the next start.
TEST(TlsMaterial, AnUnlimitedCaOnDiskIsReplaced) {
  TemporaryFolder folder;
  const auto directory = folder.path() / "tls";
  fs::create_directories(directory);
  EVP_PKEY* key = EVP_EC_gen("P-256");
  // pathlen:0 lets this CA sign end certificates but no further CA beneath it.
  X509* unlimited = issue(key, "Old development CA", nullptr, key,
                          {{NID_basic_constraints, "critical,CA:TRUE,pathlen:0"},
                           {NID_key_usage, "critical,keyCertSign,cRLSign"}});
  {
    // The two file names must be the ones ensure_tls_material looks for, or it would not find this
    // CA at all.
    BIO* certificate = BIO_new_file((directory / "ca.pem").c_str(), "w");
    BIO* private_key = BIO_new_file((directory / "ca.key").c_str(), "w");
    PEM_write_bio_X509(certificate, unlimited);
    // A null cipher writes the key unencrypted, so it can be loaded without a passphrase.
    PEM_write_bio_PrivateKey(private_key, key, nullptr, nullptr, 0, nullptr, nullptr);
    // Freeing the BIOs flushes and closes the files, which must happen before ca.pem is read back
    // below.
    BIO_free(certificate);
    BIO_free(private_key);
  }
  const auto old_pem = read_all(directory / "ca.pem");
  X509_free(unlimited);
  EVP_PKEY_free(key);

  const auto material = ensure_tls_material(directory);
  ASSERT_TRUE(material.ok()) << material.error().message;
  EXPECT_TRUE(material->created_ca);
  EXPECT_TRUE(material->created_server);
  EXPECT_NE(read_all(material->ca_certificate), old_pem);
  EXPECT_TRUE(chain_verifies(*material, "localhost", nullptr));
  // A further start must accept the replacement; otherwise each start would make a CA that clients
  // do not yet trust.
  EXPECT_FALSE(ensure_tls_material(directory)->created_ca) << "the new CA is kept";
}

}  // namespace
}  // namespace mavoli::service
