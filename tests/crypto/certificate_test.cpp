#include "crypto/certificate.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "crypto/private_key.h"
#include "crypto/x509.h"
#include "foundation/encoding.h"
#include "tests/crypto/der_builder.h"
#include "tests/crypto/openssl_certs.h"
#include "tests/crypto/tls_log_capture.h"

namespace {

using peer_process::from_hex;
using peer_process::to_hex;

str S(const std::string& s) { return from_std(s); }
std::string strip_zeros(const std::string& s) { return s.substr(std::min(s.find_first_not_of('\0'), s.size())); }

std::vector<std::string> blocks_of(const std::string& text, const char* begin, const char* end) {
  std::vector<std::string> out;
  for (const str& b : pem_blocks(S(text), str(begin), str(end))) out.push_back(to_std(b));
  return out;
}

TEST(PemBlocks, LabelsLinesAndBlocks) {
  const std::string a = "MTIz", b = "NDU2Nzg=";  // "123", "45678"
  struct pem_case {
    const char* what;
    std::string text;
    std::vector<std::string> blocks;
  };
  const std::vector<pem_case> cases = {
      {"two blocks in order", "-----BEGIN X-----\n" + a + "\n-----END X-----\n-----BEGIN X-----\n" + b +
                                  "\n-----END X-----\n", {"123", "45678"}},
      {"lower-case label lines", "-----begin x-----\r\n" + a + "\r\n-----end x-----", {"123"}},
      {"blanks between dashes and label: no block", "----- BEGIN X-----\n" + a + "\n-----END X-----\n", {}},
      {"lines of any length, blank lines and trailing blanks", "-----BEGIN X-----\nN\n\n  DU2 \t\nNzg=  \n-----END X-----", {"45678"}},
      {"CR line ends, no final line end", "-----BEGIN X-----\r" + a + "\r-----END X-----", {"123"}},
      {"block without end is dropped", "-----BEGIN X-----\n" + a + "\n-----END X-----\n-----BEGIN X-----\n" + b, {"123"}},
      {"other labels are ignored", "-----BEGIN Y-----\n" + b + "\n-----END Y-----\n-----BEGIN X-----\n" + a + "\n-----END X-----", {"123"}},
      {"end label before any begin is ignored", "-----END X-----\n" + a + "\n", {}},
      {"characters outside base64 are skipped", "-----BEGIN X-----\nM*T!Iz\n-----END X-----", {"123"}},
      {"no label lines", a + "\n" + b, {}},
      {"empty text", "", {}},
  };
  for (const pem_case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(blocks_of(c.text, "BEGIN X", "END X"), c.blocks);
  }
}

class CertificateTest : public TlsLogTest {
 protected:
  void SetUp() override {
    TlsLogTest::SetUp();
    if (!files().ok) GTEST_SKIP() << "openssl not available";
  }
  static const openssl_certs::files& files() { return openssl_certs::get(); }
  static std::string read(const char* name) { return files().read(name); }
  // The INTEGER and OCTET STRING values of a key as openssl asn1parse lists
  // them at depth 1, in order.
  static std::vector<std::string> key_values(const char* file) {
    std::vector<std::string> out;
    std::istringstream lines(files().run(std::string("openssl asn1parse -in ") + file));
    std::string line;
    while (std::getline(lines, line)) {
      if (line.find("d=1") == std::string::npos) continue;
      const size_t colon = line.rfind(':');
      // An EC private key is a fixed-length octet string: its leading zero
      // bytes are part of it, unlike an integer's.
      if (line.find("INTEGER") != std::string::npos)
        out.push_back(strip_zeros(from_hex(line.substr(colon + 1))));
      else if (line.find("OCTET STRING") != std::string::npos)
        out.push_back(from_hex(line.substr(colon + 1)));
    }
    return out;
  }
  bool parse(certificate& entry, const std::string& cert, const std::string& key) {
    reset_log();
    return parse_certificate_pem(entry, str(""), S(cert), S(key));
  }
};

TEST_F(CertificateTest, ChainInTextOrderOnlyLeafDescribed) {
  const std::string text = read("leaf.pem") + "\n" + read("inter.pem") + read("root.pem");
  certificate entry;
  ASSERT_TRUE(parse(entry, text, ""));
  ASSERT_EQ(entry.chain.size(), 3u);
  EXPECT_EQ(to_std(entry.chain[0]), files().der_of("leaf.pem"));
  EXPECT_EQ(to_std(entry.chain[1]), files().der_of("inter.pem"));
  EXPECT_EQ(to_std(entry.chain[2]), files().der_of("root.pem"));
  const x509_info leaf = x509_decode(entry.chain[0]);
  EXPECT_EQ(entry.subject, leaf.subject);
  EXPECT_EQ(entry.issuer, leaf.issuer);
  EXPECT_EQ(entry.serial, leaf.serial);
  EXPECT_EQ(entry.get_names(), leaf.names);
  EXPECT_EQ(entry.public_modulus, leaf.public_modulus);
  EXPECT_EQ(to_std(dn_common_names(entry.name())), "www.example.com#second.example.com#Web");
  EXPECT_EQ(to_std(dn_display_name(entry.get_issuer())), "Test Intermediate");
  EXPECT_FALSE(entry.is_ec);
  EXPECT_TRUE(entry.key_der.empty());
  EXPECT_TRUE(log_texts().empty());
  // Valid into 2100: a real date, not 0.
  const std::string when = files().run("openssl x509 -in leaf.pem -noout -enddate | sed 's/notAfter=//'");
  const std::string seconds = files().run("date -u -d '" + when.substr(0, when.size() - 1) + "' +%s");
  EXPECT_EQ(entry.valid_until_ms(), std::stoull(seconds) * 1000);
  EXPECT_GE(entry.valid_until_ms(), 4102444800000ull);
}

// The same RSA key in PKCS#1 and PKCS#8 form gives the same five parts,
// equal to openssl's view of the key.
TEST_F(CertificateTest, RsaKeysBothForms) {
  const std::vector<std::string> numbers = key_values("leaf_pkcs1.key");  // version, n, e, d, p, q, ...
  ASSERT_GE(numbers.size(), 6u);
  const std::string pkcs1_der = files().run("openssl rsa -in leaf.key -traditional -outform DER 2>/dev/null");
  for (const char* key_file : {"leaf_pkcs1.key", "leaf.key"}) {
    SCOPED_TRACE(key_file);
    certificate entry;
    ASSERT_TRUE(parse(entry, read("leaf.pem"), read(key_file)));
    EXPECT_EQ(to_std(entry.rsa_n), numbers[1]);
    EXPECT_EQ(to_std(entry.rsa_e), numbers[2]);
    EXPECT_EQ(to_std(entry.rsa_d), numbers[3]);
    EXPECT_EQ(to_std(entry.rsa_p), numbers[4]);
    EXPECT_EQ(to_std(entry.rsa_q), numbers[5]);
    EXPECT_EQ(entry.rsa_n, entry.public_modulus);
    EXPECT_EQ(to_std(entry.key_der), pkcs1_der);
    EXPECT_TRUE(entry.ec_private.empty());
  }
  // Both kinds in one text: the PKCS#1 block wins wherever it stands.
  certificate entry;
  ASSERT_TRUE(parse(entry, read("leaf.pem"), read("inter.key") + read("leaf_pkcs1.key")));
  EXPECT_EQ(to_std(entry.key_der), pkcs1_der);
}

// SEC 1 (after an EC PARAMETERS block) and PKCS#8 EC keys both give the
// private scalar and must produce the certificate's public point.
TEST_F(CertificateTest, EcKeysBothForms) {
  const std::vector<std::string> sec1 = key_values("ec_sec1.key");  // version, private key
  ASSERT_GE(sec1.size(), 2u);
  const std::string params = files().run("openssl ecparam -name prime256v1");
  for (const std::string& key : {params + read("ec_sec1.key"), read("ec.key")}) {
    certificate entry;
    ASSERT_TRUE(parse(entry, read("ec.pem"), key));
    EXPECT_TRUE(entry.is_ec);
    EXPECT_EQ(entry.ec_private.length(), 32);
    EXPECT_EQ(to_std(entry.ec_private), sec1[1]);
    EXPECT_TRUE(entry.rsa_n.empty());
    EXPECT_TRUE(log_texts().empty());
  }
}

struct mismatch_case {
  const char* what;
  const char* cert;
  const char* key;
};

TEST_F(CertificateTest, KeysThatDoNotBelongAreRefused) {
  const std::vector<mismatch_case> cases = {
      {"other RSA key", "leaf.pem", "inter.key"},
      {"other EC key", "ec.pem", "other_ec.key"},
      {"EC key for an RSA certificate", "leaf.pem", "ec.key"},
      {"RSA key for an EC certificate", "ec.pem", "leaf.key"},
  };
  for (const mismatch_case& c : cases) {
    SCOPED_TRACE(c.what);
    certificate entry;
    EXPECT_FALSE(parse(entry, read(c.cert), read(c.key)));
    EXPECT_EQ(log_texts(), std::vector<std::string>{"Private and public key don't match"});
    EXPECT_FALSE(entry.chain.empty());  // the certificate is described all the same
    EXPECT_FALSE(entry.subject.empty());
  }
  // Without certificate text the mismatch is not logged.
  certificate key_only;
  EXPECT_FALSE(parse(key_only, "", read("leaf.key")));
  EXPECT_TRUE(log_texts().empty());
  EXPECT_FALSE(key_only.rsa_d.empty());
  // An EC key alone passes and is read.
  certificate ec_only;
  EXPECT_TRUE(parse(ec_only, "", read("other_ec.key")));
  EXPECT_EQ(ec_only.ec_private.length(), 32);
}

TEST_F(CertificateTest, EcPointCheck) {
  certificate entry;
  ASSERT_TRUE(parse(entry, read("ec.pem"), read("ec.key")));
  const str curve = entry.curve, point = entry.public_point, key = entry.ec_private;
  EXPECT_TRUE(ec_private_key_matches(key, curve, point));
  EXPECT_TRUE(ec_private_key_matches(str("\x00", 1) + key, curve, point));
  str other_point = point;
  other_point.set_at(63, static_cast<char>(point.at(63) ^ 1));
  EXPECT_FALSE(ec_private_key_matches(key, curve, other_point));
  EXPECT_FALSE(ec_private_key_matches(key, curve, point.left(63)));
  EXPECT_FALSE(ec_private_key_matches(key, str("\x2b\x81\x04\x00\x22", 5), point));  // P-384
  EXPECT_FALSE(ec_private_key_matches(str(), curve, point));
  EXPECT_FALSE(ec_private_key_matches(str("\x00\x00", 2), curve, point));
  EXPECT_FALSE(ec_private_key_matches(from_std(std::string(32, '\xff')), curve, point));  // above n
  EXPECT_FALSE(ec_private_key_matches(from_std(std::string(33, '\x01')), curve, point));
}

TEST_F(CertificateTest, JsonKey) {
  // The modulus with its sign byte, as base64url with a trailing "=".
  certificate plain;
  ASSERT_TRUE(parse(plain, read("leaf.pem"), read("leaf.key")));
  auto b64url = [](const str& bytes) {
    std::string text = to_std(base64_encode(bytes, 0));
    for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
    return text;
  };
  const std::string json = "{\"n\":\"" + b64url(str("\x00", 1) + plain.rsa_n) + "\",\"e\":\"" +
                           b64url(plain.rsa_e) + "\",\"d\":\"" + b64url(plain.rsa_d) + "\",\"p\":\"" +
                           b64url(plain.rsa_p) + "\",\"q\":\"" + b64url(plain.rsa_q) + "\"}";
  certificate entry;
  ASSERT_TRUE(parse(entry, read("leaf.pem"), json));
  EXPECT_EQ(entry.rsa_n, plain.rsa_n);
  EXPECT_EQ(entry.rsa_d, plain.rsa_d);
  EXPECT_EQ(entry.rsa_q, plain.rsa_q);
  EXPECT_TRUE(entry.key_der.empty());
  certificate blank_first;
  EXPECT_FALSE(parse(blank_first, read("leaf.pem"), " " + json));
  EXPECT_EQ(log_texts(), std::vector<std::string>{"Could not read private key (BEGIN/END RSA/EC PRIVATE KEY)"});
  certificate missing_n;
  EXPECT_FALSE(parse(missing_n, read("leaf.pem"), "{\"e\":\"AQAB\"}"));
  EXPECT_TRUE(missing_n.rsa_n.empty());
}

TEST_F(CertificateTest, UnreadableTexts) {
  certificate no_block;
  EXPECT_TRUE(parse(no_block, "just text", ""));
  EXPECT_TRUE(no_block.chain.empty());
  EXPECT_TRUE(no_block.subject.empty());

  certificate garbage;
  EXPECT_FALSE(parse(garbage, "-----BEGIN CERTIFICATE-----\nMIIBIjANBgkqhkiG9w0BAQEF\n-----END CERTIFICATE-----\n", ""));
  EXPECT_EQ(log_texts(), std::vector<std::string>{"Could not read certificate"});

  certificate bad_second;
  EXPECT_FALSE(parse(bad_second, read("leaf.pem") + "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n", ""));

  certificate encrypted;
  const std::string encrypted_key =
      files().run("openssl pkcs8 -topk8 -in leaf.key -v2 aes-128-cbc -passout pass:x");
  EXPECT_FALSE(parse(encrypted, read("leaf.pem"), encrypted_key));
  EXPECT_EQ(log_texts(), std::vector<std::string>{"Could not read private key (BEGIN/END RSA/EC PRIVATE KEY)"});
  EXPECT_FALSE(encrypted.subject.empty());

  certificate no_key_block;
  EXPECT_FALSE(parse(no_key_block, read("leaf.pem"), read("root.pem")));
}

std::string pem(const char* label, const std::string& der) {
  return std::string("-----BEGIN ") + label + "-----\n" + to_std(base64_encode(S(der), 16)) +
         "\n-----END " + label + "-----\n";
}

TEST_F(CertificateTest, PrivateKeyStructures) {
  using namespace der_builder;
  const std::string zero = tlv(0x02, std::string("\x00", 1));
  const std::string rsa = seq({zero, tlv(0x02, std::string("\x00\xc5\x01", 3)), tlv(0x02, "\x03"),
                               tlv(0x02, "\x07"), tlv(0x02, "\x0b"), tlv(0x02, "\x0d")});
  const std::string rsa_id = seq({tlv(0x06, "\x2a\x86\x48\x86\xf7\x0d\x01\x01\x01"), tlv(0x05, "")});
  const std::string rsa_id_no_null = seq({tlv(0x06, "\x2a\x86\x48\x86\xf7\x0d\x01\x01\x01")});
  const std::string ec_id = seq({tlv(0x06, "\x2a\x86\x48\xce\x3d\x02\x01"), tlv(0x06, "\x2a\x86\x48\xce\x3d\x03\x01\x07")});
  const std::string ec = seq({tlv(0x02, "\x01"), tlv(0x04, std::string(32, 'k'))});

  auto read_key = [&](const std::string& der) {
    certificate entry;
    entry.key_der = S(der);
    reset_log();
    entry.parse_private_key();
    return entry;
  };
  certificate e = read_key(rsa);
  EXPECT_EQ(to_hex(to_std(e.rsa_n)), "c501");
  EXPECT_EQ(to_hex(to_std(e.rsa_q)), "0d");
  e = read_key(seq({zero, rsa_id, tlv(0x04, rsa)}));
  EXPECT_EQ(to_hex(to_std(e.rsa_n)), "c501");
  EXPECT_EQ(to_std(e.key_der), rsa);
  e = read_key(seq({zero, rsa_id_no_null, tlv(0x04, rsa)}));
  EXPECT_TRUE(e.rsa_n.empty());
  EXPECT_EQ(to_std(e.key_der), rsa);
  e = read_key(seq({zero, ec_id, tlv(0x04, ec)}));
  EXPECT_EQ(to_std(e.ec_private), std::string(32, 'k'));
  e = read_key(ec);
  EXPECT_EQ(to_std(e.ec_private), std::string(32, 'k'));
  e = read_key(seq({tlv(0x02, "\x02"), tlv(0x04, "x")}));
  EXPECT_EQ(log_texts(), std::vector<std::string>{"Cannot read private RSA key"});
  EXPECT_TRUE(e.ec_private.empty() && e.rsa_n.empty());
  // A short RSAPrivateKey: the parts that are there.
  e = read_key(seq({zero, tlv(0x02, "\x05"), tlv(0x02, "\x03")}));
  EXPECT_EQ(to_hex(to_std(e.rsa_e)), "03");
  EXPECT_TRUE(e.rsa_d.empty());
  // PKCS#8 wrappers nested deeply end without running away.
  std::string nested = rsa;
  for (int i = 0; i < 500; i++) nested = seq({zero, rsa_id, tlv(0x04, nested)});
  e = read_key(nested);
  EXPECT_EQ(to_hex(to_std(e.rsa_n)), "c501");
  // Garbage keys.
  for (const std::string& junk : {std::string(), std::string("\x30\x80", 2), std::string("\x30\x03\x02\x01", 4),
                                  std::string(100, '\x30')}) {
    e = read_key(junk);
    EXPECT_TRUE(e.rsa_n.empty() && e.ec_private.empty());
  }
  // Through PEM: a SEC 1 block read into a key-only entry.
  certificate from_pem;
  EXPECT_TRUE(parse(from_pem, "", pem("EC PRIVATE KEY", ec)));
  EXPECT_EQ(to_std(from_pem.ec_private), std::string(32, 'k'));
}

TEST_F(CertificateTest, ConstructorsAndCopies) {
  const str leaf = S(files().der_of("leaf.pem"));
  const str inter = S(files().der_of("inter.pem"));
  const certificate single(str("default"), leaf);
  EXPECT_EQ(single.chain.size(), 1u);
  EXPECT_EQ(single.names, x509_decode(leaf).names);

  const str key_der = S(files().run("openssl rsa -in leaf.key -outform DER 2>/dev/null"));
  certificate with_key(str("domain"), std::vector<str>{leaf, inter}, key_der);
  EXPECT_EQ(with_key.chain.size(), 2u);
  EXPECT_EQ(with_key.rsa_n, with_key.public_modulus);
  EXPECT_FALSE(with_key.rsa_p.empty());

  certificate copy = with_key;
  copy.chain.push_back(str("x"));
  copy.names.clear();
  copy.rsa_d.clear();
  EXPECT_EQ(with_key.chain.size(), 2u);
  EXPECT_FALSE(with_key.names.empty());
  EXPECT_FALSE(with_key.rsa_d.empty());

  // A chain received for "client" that does not verify keeps its chain but
  // describes nothing.
  const certificate received(str("client"), std::vector<str>{leaf, inter}, str());
  EXPECT_EQ(received.chain.size(), 2u);
  EXPECT_TRUE(received.names.empty());
  EXPECT_TRUE(received.subject.empty());
  EXPECT_EQ(received.valid_until_ms(), 0u);
}

}  // namespace
