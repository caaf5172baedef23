#include "crypto/cert_store.h"

#include <gtest/gtest.h>

#include <string>

#include "crypto/x509.h"
#include "foundation/run_mutexes.h"
#include "tests/crypto/openssl_certs.h"
#include "tests/crypto/tls_log_capture.h"

namespace {

// The store filled as at start: the built-in RSA default (leaf and
// intermediate with the leaf's PKCS#1 key) and EC default; every test
// starts from that and leaves the store empty.
class CertStoreTest : public TlsLogTest {
 protected:
  void SetUp() override {
    TlsLogTest::SetUp();
    ctrl_run_mutex.lock("CertStoreTest", 1);
    if (!files().ok) GTEST_SKIP() << "openssl not available";
    default_rsa_certificate_pem = text("leaf.pem") + text("inter.pem");
    default_rsa_key_pem = text("leaf_pkcs1.key");
    default_rsa_certificate = certificate();
    default_ec_certificate = certificate();
    ASSERT_TRUE(parse_certificate_pem(default_rsa_certificate, str("domain"), default_rsa_certificate_pem,
                                      default_rsa_key_pem));
    ASSERT_TRUE(parse_certificate_pem(default_ec_certificate, str("domain"), text("ec.pem"), text("ec.key")));
    certificate_store[str("default")] = default_rsa_certificate;
  }
  void TearDown() override {
    certificate_store.clear();
    default_rsa_certificate = certificate();
    default_ec_certificate = certificate();
    default_rsa_certificate_pem.clear();
    default_rsa_key_pem.clear();
    ctrl_run_mutex.unlock("CertStoreTest", 2);
    TlsLogTest::TearDown();
  }
  static const openssl_certs::files& files() { return openssl_certs::get(); }
  static str text(const char* name) { return from_std(files().read(name)); }
  // Files the certificate of the named PEM file without a key; the tests
  // recognise entries by dn_common_names of their subject.
  static void file(const char* kind, const char* name, const char* pem_file) {
    ASSERT_FALSE(set_certificate(str(kind), str(name), text(pem_file), str()).chain.empty());
  }
  static std::string found(const char* kind, const char* name) {
    const auto it = find_certificate(str(kind), str(name));
    if (it == certificate_store.end()) return "-";
    return to_std(dn_common_names(it->second.subject));
  }
};

TEST_F(CertStoreTest, Keys) {
  EXPECT_EQ(certificate_key(str("default"), str("Anything")), str("default"));
  EXPECT_EQ(certificate_key(str("domain"), str("WWW.Example.COM")), str("domain www.example.com"));
  EXPECT_EQ(certificate_key(str("Domain"), str("x")), str("Domain x"));
  EXPECT_EQ(certificate_key(str("server"), str("")), str("server "));
}

TEST_F(CertStoreTest, WildcardWalk) {
  file("domain", "*.example.com", "ec.pem");
  file("domain", "Exact.Example.org", "root.pem");
  file("domain", "*.com", "v1.pem");
  struct lookup {
    const char* kind;
    const char* name;
    const char* expect;  // "-" for nothing
  };
  const char* ec = "Media#dtls.example.net";
  const lookup cases[] = {
      {"domain", "a.example.com", ec},
      {"domain", "x.a.example.com", ec},  // after the miss on *.a.example.com
      {"domain", "A.Example.COM", ec},
      {"domain", "a..example.com.", ec},
      {"domain", "example.com", "v1.example.org"},  // *.com, never *.example.com
      {"domain", "com", "-"},                       // one label: exact only
      {"domain", "exact.example.org", "Test Root CA#Roots"},
      {"domain", "sub.exact.example.org", "-"},
      {"Domain", "exact.example.org", "-"},          // kinds are exact
      {"server", "a.example.com", "-"},
      {"domain", "", "-"},
      {"default", "whatever.example.com", "www.example.com#second.example.com#Web"},
  };
  for (const lookup& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.name);
    EXPECT_EQ(found(c.kind, c.name), c.expect);
    EXPECT_EQ(has_certificate(str(c.kind), str(c.name)), std::string(c.expect) != "-");
  }
}

TEST_F(CertStoreTest, GetWithFallbacks) {
  file("domain", "a.example.com", "root.pem");
  // No match for "domain": the default entry, though has_certificate says no.
  EXPECT_FALSE(has_certificate(str("domain"), str("b.example.org")));
  certificate got = get_certificate(str("domain"), str("b.example.org"), false);
  EXPECT_EQ(got.chain, default_rsa_certificate.chain);
  EXPECT_EQ(got.rsa_d, default_rsa_certificate.rsa_d);
  // No match for "server": an empty entry.
  got = get_certificate(str("server"), str("b.example.org"), false);
  EXPECT_TRUE(got.chain.empty());
  EXPECT_TRUE(got.subject.empty());
  // DTLS always takes the built-in EC certificate.
  got = get_certificate(str("domain"), str("a.example.com"), true);
  EXPECT_TRUE(got.is_ec);
  EXPECT_EQ(got.ec_private, default_ec_certificate.ec_private);
  got = get_certificate(str("domain"), str("A.example.com"), false);
  EXPECT_EQ(to_std(dn_common_names(got.subject)), "Test Root CA#Roots");
  // Entries are copies: changing one leaves the store alone.
  got.names.clear();
  EXPECT_FALSE(get_certificate(str("domain"), str("a.example.com"), false).names.empty());
}

TEST_F(CertStoreTest, SetAndDelete) {
  EXPECT_TRUE(default_certificate_is_builtin());
  // An uploaded default under any name replaces the built-in one.
  const certificate uploaded = set_certificate(str("default"), str("ignored"), text("ec.pem"), text("ec_sec1.key"));
  ASSERT_FALSE(uploaded.chain.empty());
  EXPECT_FALSE(default_certificate_is_builtin());
  EXPECT_EQ(get_certificate(str("domain"), str("nothing.example"), false).chain, uploaded.chain);
  // Deleting it under any name brings the built-in one back.
  delete_certificate(str("default"), str("other"));
  EXPECT_TRUE(default_certificate_is_builtin());
  EXPECT_EQ(certificate_store.at(str("default")).chain.size(), 2u);
  EXPECT_FALSE(certificate_store.at(str("default")).rsa_d.empty());
  delete_certificate(str("default"), str(""));
  EXPECT_TRUE(default_certificate_is_builtin());

  file("domain", "*.example.com", "ec.pem");
  file("domain", "a.example.com", "root.pem");
  delete_certificate(str("domain"), str("A.EXAMPLE.COM"));
  EXPECT_EQ(found("domain", "a.example.com"), "Media#dtls.example.net");
  delete_certificate(str("domain"), str("b.example.com"));  // not there: nothing changes
  EXPECT_EQ(certificate_store.size(), 2u);

  // Texts that fail keep the old entry and give an empty one.
  const size_t before = certificate_store.size();
  certificate failed = set_certificate(str("domain"), str("*.example.com"), text("leaf.pem"), text("ec.key"));
  EXPECT_TRUE(failed.chain.empty());
  failed = set_certificate(str("domain"), str("*.example.com"),
                           str("-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----"), str());
  EXPECT_TRUE(failed.chain.empty());
  EXPECT_EQ(certificate_store.size(), before);
  EXPECT_EQ(found("domain", "a.example.com"), "Media#dtls.example.net");

  EXPECT_EQ(to_std(dn_display_name(get_certificate(str("domain"), str("x.example.com"), false).get_issuer())),
            "dtls.example.net");
  certificate_store.erase(str("default"));
  EXPECT_FALSE(default_certificate_is_builtin());
}

}  // namespace
