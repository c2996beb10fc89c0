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

std::string read_all(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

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
  bool ok = ca != nullptr && server != nullptr && X509_STORE_add_cert(store, ca) == 1 &&
            X509_STORE_CTX_init(context, store, server, nullptr) == 1;
  if (ok) {
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context);
    X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
    if (host != nullptr) X509_VERIFY_PARAM_set1_host(param, host, 0);
    if (ip != nullptr) X509_VERIFY_PARAM_set1_ip_asc(param, ip);
    ok = X509_verify_cert(context) == 1;
  }
  X509_STORE_CTX_free(context);
  X509_STORE_free(store);
  X509_free(server);
  X509_free(ca);
  return ok;
}

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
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
  EXPECT_TRUE(chain_verifies(*material, nullptr, "127.0.0.1"));
  EXPECT_FALSE(chain_verifies(*material, "example.com", nullptr));
  EXPECT_FALSE(chain_verifies(*material, nullptr, "10.0.0.1"));
}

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
  short_lived.server_validity_days = 0;
  fs::remove(first->server_certificate);
  const auto expiring = ensure_tls_material(directory, short_lived);
  ASSERT_TRUE(expiring.ok());
  ASSERT_TRUE(expiring->created_server);
  EXPECT_TRUE(ensure_tls_material(directory)->created_server);

  // Without its key the CA cannot sign, so both are made anew.
  fs::remove(first->ca_key);
  const auto renewed = ensure_tls_material(directory);
  ASSERT_TRUE(renewed.ok());
  EXPECT_TRUE(renewed->created_ca);
  EXPECT_TRUE(renewed->created_server);
  EXPECT_NE(read_all(renewed->ca_certificate), ca_pem);
  EXPECT_TRUE(chain_verifies(*renewed, "localhost", nullptr));
}

}  // namespace
}  // namespace mavoli::service
