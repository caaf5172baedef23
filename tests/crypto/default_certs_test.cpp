#include "crypto/default_certs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "crypto/cert_store.h"
#include "crypto/private_key.h"
#include "crypto/rsa.h"
#include "crypto/self_signed.h"
#include "foundation/file_util.h"
#include "foundation/mutex.h"
#include "foundation/run_mutexes.h"
#include "tests/crypto/openssl_certs.h"
#include "tests/crypto/peer_process.h"

namespace {

// Each test starts the way a fresh process does: empty stores, and a new
// working directory from mkdtemp.
class DefaultCertsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctrl_run_mutex.lock("DefaultCertsTest", 1);
    ASSERT_FALSE(dir_.path().empty());
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    old_cwd_ = cwd;
    ASSERT_EQ(chdir(dir_.file("").c_str()), 0);
    reset_stores();
  }
  void TearDown() override {
    set_file_write_fault(0);
    reset_stores();
    if (!old_cwd_.empty() && chdir(old_cwd_.c_str()) != 0) ADD_FAILURE() << "cannot return";
    ctrl_run_mutex.unlock("DefaultCertsTest", 2);
  }
  static void reset_stores() {
    certificate_store.clear();
    ca_store.clear();
    default_rsa_certificate = certificate();
    default_ec_certificate = certificate();
    default_rsa_certificate_pem.clear();
    default_rsa_key_pem.clear();
  }
  std::string path(const char* name) const { return dir_.file(name); }
  std::string contents(const char* name) const { return file_text(path(name)); }
  int mode(const char* name) const {
    struct stat st;
    return stat(path(name).c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
  }
  std::string openssl(const std::string& args, int* status) const {
    return peer_process::run("cd '" + dir_.file("") + "' && openssl " + args + " 2>&1", status);
  }

  temp_dir dir_{"crypto_peer_"};
  std::string old_cwd_;
};

TEST_F(DefaultCertsTest, FirstStartMakesBothPairsAndFilesTheRsaOne) {
  load_default_certificates();
  EXPECT_EQ(mode(default_rsa_certificate_file), 0600);
  EXPECT_EQ(mode(default_ec_certificate_file), 0600);

  const certificate& rsa = default_rsa_certificate;
  ASSERT_EQ(rsa.chain.size(), 1u);
  EXPECT_FALSE(rsa.is_ec);
  EXPECT_EQ(rsa.rsa_n.length(), 256);
  EXPECT_EQ(to_std(rsa.rsa_e), std::string("\x01\x00\x01", 3));
  EXPECT_TRUE(rsa.rsa_n == rsa.public_modulus);
  EXPECT_EQ(rsa.subject, rsa.issuer);  // self-signed
  ASSERT_FALSE(rsa.names.empty());
  EXPECT_EQ(to_std(rsa.names[0]), "localhost");

  const certificate& ec = default_ec_certificate;
  ASSERT_EQ(ec.chain.size(), 1u);
  EXPECT_TRUE(ec.is_ec);
  EXPECT_EQ(ec.public_point.length(), 64);
  EXPECT_TRUE(ec_private_key_matches(ec.ec_private, ec.curve, ec.public_point));

  // The store presents the RSA pair by default and the EC pair for DTLS.
  EXPECT_TRUE(has_certificate(cert_kind_default, str("anything")));
  EXPECT_TRUE(default_certificate_is_builtin());
  EXPECT_TRUE(get_certificate(cert_kind_domain, str("pbx.example.com"), false).chain[0] ==
              rsa.chain[0]);
  EXPECT_TRUE(get_certificate(cert_kind_domain, str("pbx.example.com"), true).chain[0] ==
              ec.chain[0]);
  EXPECT_TRUE(ca_store.empty());

  // Deleting an uploaded default brings back the generated one; the texts
  // kept for that keep the key apart from the certificate.
  EXPECT_EQ(to_std(default_rsa_certificate_pem).find("PRIVATE KEY"), std::string::npos);
  EXPECT_NE(to_std(default_rsa_key_pem).find("BEGIN RSA PRIVATE KEY"), std::string::npos);
  certificate_store.erase(cert_kind_default);
  delete_certificate(cert_kind_default, str());
  EXPECT_TRUE(default_certificate_is_builtin());
  EXPECT_TRUE(certificate_store[cert_kind_default].rsa_d == rsa.rsa_d);
}

TEST_F(DefaultCertsTest, SecondStartLoadsTheSamePairs) {
  load_default_certificates();
  const std::string rsa_file = contents(default_rsa_certificate_file);
  const std::string ec_file = contents(default_ec_certificate_file);
  const certificate rsa = default_rsa_certificate;
  const certificate ec = default_ec_certificate;

  reset_stores();
  load_default_certificates();
  EXPECT_EQ(contents(default_rsa_certificate_file), rsa_file);
  EXPECT_EQ(contents(default_ec_certificate_file), ec_file);
  EXPECT_TRUE(default_rsa_certificate.chain[0] == rsa.chain[0]);
  EXPECT_TRUE(default_rsa_certificate.rsa_d == rsa.rsa_d);
  EXPECT_TRUE(default_ec_certificate.chain[0] == ec.chain[0]);
  EXPECT_TRUE(default_ec_certificate.ec_private == ec.ec_private);
  EXPECT_EQ(mode(default_rsa_certificate_file), 0600);
}

TEST_F(DefaultCertsTest, OpensslAcceptsTheGeneratedFiles) {
  if (!peer_process::on_path("openssl")) GTEST_SKIP() << "openssl not available";
  load_default_certificates();
  struct row {
    const char* file;
    const char* key_command;
    std::vector<std::string> text;
  } rows[] = {
      {default_rsa_certificate_file,
       "rsa -check -noout -in ",
       {"Signature Algorithm: sha256WithRSAEncryption", "Issuer: CN = localhost",
        "Subject: CN = localhost", "Public-Key: (2048 bit)", "Exponent: 65537",
        "X509v3 Basic Constraints: critical\n                CA:FALSE",
        "X509v3 Key Usage: critical\n                Digital Signature, Key Encipherment",
        "TLS Web Server Authentication, TLS Web Client Authentication", "DNS:localhost"}},
      {default_ec_certificate_file,
       "ec -check -noout -in ",
       {"Signature Algorithm: ecdsa-with-SHA256", "Issuer: CN = localhost",
        "Subject: CN = localhost", "Public-Key: (256 bit)", "NIST CURVE: P-256",
        "X509v3 Key Usage: critical\n                Digital Signature", "DNS:localhost"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.file);
    const std::string file = r.file;
    int status = -1;
    const std::string text = openssl("x509 -in " + file + " -noout -text", &status);
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("Version: 3 (0x2)"), std::string::npos) << text;
    for (const std::string& piece : r.text) EXPECT_NE(text.find(piece), std::string::npos) << piece;
    const std::string verified = openssl("verify -CAfile " + file + " " + file, &status);
    EXPECT_EQ(status, 0) << verified;
    EXPECT_EQ(verified, file + ": OK\n");
    // Valid now and for years to come.
    openssl("x509 -in " + file + " -noout -checkend 0", &status);
    EXPECT_EQ(status, 0);
    openssl("x509 -in " + file + " -noout -checkend " + std::to_string(9L * 365 * 86400), &status);
    EXPECT_EQ(status, 0);
    // The key file is a well-formed key that belongs to the certificate.
    const std::string key_check = openssl(r.key_command + file, &status);
    EXPECT_EQ(status, 0) << key_check;
    const std::string from_certificate = openssl("x509 -in " + file + " -noout -pubkey", &status);
    const std::string from_key = openssl("pkey -in " + file + " -pubout", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(from_certificate, from_key);
  }
}

// A file that does not hold a matching pair is set aside and replaced; the
// text it held survives as ".broken".
TEST_F(DefaultCertsTest, UnusableFilesAreReplaced) {
  const openssl_certs::files& peer = openssl_certs::get();
  if (!peer.ok) GTEST_SKIP() << "openssl not available";
  // The leaf's own modulus and primes with a private exponent off by two.
  certificate leaf;
  parse_certificate_pem(leaf, str(), str(), from_std(peer.read("leaf.key")));
  rsa_key wrong;
  rsa_set_private_key(wrong, (big_int::from_bytes(leaf.rsa_d) + big_int(2)).to_bytes(), leaf.rsa_e,
                      leaf.rsa_n, leaf.rsa_p, leaf.rsa_q);
  const std::string wrong_key = to_std(pem_encode("RSA PRIVATE KEY", rsa_private_key_der(wrong)));
  struct row {
    const char* name;
    const char* file;
    std::string text;
  } rows[] = {
      {"garbage", default_ec_certificate_file,
       "\x30\x82 not PEM at all\n-----BEGIN CERTIFICATE-----\n%%%\n"},
      {"certificate without key", default_ec_certificate_file, peer.read("ec.pem")},
      {"key of another pair", default_ec_certificate_file,
       peer.read("ec.pem") + peer.read("other_ec.key")},
      {"RSA pair in the EC file", default_ec_certificate_file,
       peer.read("leaf.pem") + peer.read("leaf.key")},
      {"EC pair in the RSA file", default_rsa_certificate_file,
       peer.read("ec.pem") + peer.read("ec.key")},
      {"wrong private exponent", default_rsa_certificate_file, peer.read("leaf.pem") + wrong_key},
      {"RSA key of another pair", default_rsa_certificate_file,
       peer.read("leaf.pem") + peer.read("root.key")},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    reset_stores();
    const std::string rsa_before = contents(default_rsa_certificate_file);
    const std::string ec_before = contents(default_ec_certificate_file);
    ASSERT_TRUE(write_file_text(path(r.file), r.text));
    load_default_certificates();
    EXPECT_EQ(contents((std::string(r.file) + ".broken").c_str()), r.text);
    EXPECT_NE(contents(r.file), r.text);
    EXPECT_EQ(mode(r.file), 0600);
    const bool ec_row = std::string(r.file) == default_ec_certificate_file;
    // The other file, once made, is left alone.
    if (ec_row && !rsa_before.empty()) {
      EXPECT_EQ(contents(default_rsa_certificate_file), rsa_before);
    }
    if (!ec_row && !ec_before.empty()) {
      EXPECT_EQ(contents(default_ec_certificate_file), ec_before);
    }
    EXPECT_TRUE(default_ec_certificate.is_ec);
    EXPECT_TRUE(ec_private_key_matches(default_ec_certificate.ec_private,
                                       default_ec_certificate.curve,
                                       default_ec_certificate.public_point));
    EXPECT_FALSE(default_rsa_certificate.is_ec);
    EXPECT_TRUE(default_rsa_certificate.rsa_n == default_rsa_certificate.public_modulus);
    EXPECT_FALSE(default_rsa_certificate.rsa_d.empty());
  }
}

// An installation may put pairs of its own in place of the generated ones:
// openssl's self-signed RSA and EC pairs with PKCS #8 keys are used as they
// are.
TEST_F(DefaultCertsTest, PairsPlacedByTheInstallationAreUsed) {
  const openssl_certs::files& peer = openssl_certs::get();
  if (!peer.ok) GTEST_SKIP() << "openssl not available";
  const std::string rsa_text = peer.read("root.pem") + peer.read("root.key");
  const std::string ec_text = peer.read("ec.pem") + peer.read("ec.key");
  ASSERT_TRUE(write_file_text(path(default_rsa_certificate_file), rsa_text));
  ASSERT_TRUE(write_file_text(path(default_ec_certificate_file), ec_text));
  load_default_certificates();
  EXPECT_EQ(contents(default_rsa_certificate_file), rsa_text);
  EXPECT_EQ(contents(default_ec_certificate_file), ec_text);
  ASSERT_EQ(default_ec_certificate.chain.size(), 1u);
  EXPECT_TRUE(default_ec_certificate.chain[0] ==
              pem_blocks(from_std(ec_text), str("BEGIN CERTIFICATE"), str("END CERTIFICATE"))[0]);
  ASSERT_EQ(default_rsa_certificate.chain.size(), 1u);
  EXPECT_TRUE(default_rsa_certificate.chain[0] ==
              pem_blocks(from_std(rsa_text), str("BEGIN CERTIFICATE"), str("END CERTIFICATE"))[0]);
}

TEST_F(DefaultCertsTest, IntermediateCaIsFiledUnderItsCommonName) {
  const openssl_certs::files& peer = openssl_certs::get();
  if (!peer.ok) GTEST_SKIP() << "openssl not available";
  struct row {
    const char* name;
    std::string text;
    const char* key;  // nullptr: the CA store stays empty
  } rows[] = {
      {"no file", "", nullptr},
      {"the intermediate, then its root", peer.read("inter.pem") + peer.read("root.pem"),
       "test intermediate"},
      {"root with a unit name", peer.read("root.pem"), "test root ca#roots"},
      {"garbage", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n", nullptr},
      {"a key only", peer.read("ec.key"), nullptr},
  };
  // Keep the test fast: the default pairs are made once.
  load_default_certificates();
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    reset_stores();
    remove_file(from_std(path(intermediate_ca_file)), true);
    if (!r.text.empty()) {
      ASSERT_TRUE(write_file_text(path(intermediate_ca_file), r.text));
    }
    load_default_certificates();
    if (!r.key) {
      EXPECT_TRUE(ca_store.empty());
      continue;
    }
    ASSERT_EQ(ca_store.size(), 1u);
    EXPECT_EQ(to_std(ca_store.begin()->first), r.key);
    EXPECT_TRUE(ca_store.begin()->second ==
                pem_blocks(from_std(r.text), str("BEGIN CERTIFICATE"), str("END CERTIFICATE"))[0]);
  }
}

// A disk that refuses the files still leaves working certificates for this
// run; the next start makes and stores new ones.
TEST_F(DefaultCertsTest, UnwritableFilesServeThisRunOnly) {
  set_file_write_fault(1);
  load_default_certificates();
  set_file_write_fault(0);
  EXPECT_FALSE(default_rsa_certificate.chain.empty());
  EXPECT_FALSE(default_rsa_certificate.rsa_d.empty());
  EXPECT_FALSE(default_ec_certificate.chain.empty());
  EXPECT_TRUE(default_certificate_is_builtin());
  EXPECT_TRUE(contents(default_rsa_certificate_file).empty());
  const certificate first = default_rsa_certificate;
  reset_stores();
  load_default_certificates();
  EXPECT_FALSE(contents(default_rsa_certificate_file).empty());
  EXPECT_FALSE(default_rsa_certificate.chain[0] == first.chain[0]);
}

}  // namespace
