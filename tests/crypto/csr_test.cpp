#include "crypto/csr.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "crypto/certificate.h"
#include "crypto/der.h"
#include "crypto/der_writer.h"
#include "tests/crypto/byte_strings.h"
#include "tests/crypto/peer_process.h"

namespace {

using byte_strings::hex;
using byte_strings::S;
using byte_strings::to_std;

TEST(DerWriter, LengthForms) {
  struct row {
    int32_t content;
    std::string header;
  } rows[] = {
      {0, "0400"},     {1, "0401"},       {127, "047f"},       {128, "048180"},
      {255, "0481ff"}, {256, "04820100"}, {65535, "0482ffff"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.content);
    const str element = der_tlv(0x04, str::str_repeat('x', r.content));
    EXPECT_EQ(hex(element.left(static_cast<int32_t>(r.header.size() / 2))), r.header);
    EXPECT_EQ(element.length(), static_cast<int32_t>(r.header.size() / 2) + r.content);
    // The reader takes back exactly what was written.
    str buffer = element + str("tail");
    EXPECT_EQ(der_take(buffer, 0x04).length(), r.content);
    EXPECT_EQ(to_std(buffer), "tail");
  }
  EXPECT_TRUE(der_tlv(0x04, str::str_repeat('x', 65536)).empty());
}

TEST(DerWriter, IntegersAndTimes) {
  struct row {
    std::string magnitude, expected;
  } integers[] = {
      {"", "020100"},       {"00", "020100"},     {"7f", "02017f"},         {"80", "02020080"},
      {"0080", "02020080"}, {"000001", "020101"}, {"010001", "0203010001"},
  };
  for (const row& r : integers) {
    SCOPED_TRACE(r.magnitude);
    EXPECT_EQ(hex(der_unsigned_integer(byte_strings::unhex(r.magnitude))), r.expected);
  }
  struct time_row {
    int64_t seconds;
    std::string text;
  } times[] = {
      {0,
       "\x17\x0d"
       "700101000000Z"},
      {2524607999,
       "\x17\x0d"
       "491231235959Z"},
      {2524608000,
       "\x18\x0f"
       "20500101000000Z"},
      {-631152000,
       "\x17\x0d"
       "500101000000Z"},
      {-631152001,
       "\x18\x0f"
       "19491231235959Z"},
  };
  for (const time_row& t : times) {
    SCOPED_TRACE(t.seconds);
    EXPECT_EQ(to_std(der_time(t.seconds)), t.text);
  }
  EXPECT_EQ(hex(der_bits(S("\x01\x02"))), "0303000102");
}

std::string openssl(const std::string& args, int* status = nullptr) {
  return peer_process::run("openssl " + args + " 2>&1", status);
}

std::string line_after(const std::string& text, const std::string& marker) {
  const size_t at = text.find(marker);
  if (at == std::string::npos) return "";
  const size_t start = at + marker.size();
  return text.substr(start, text.find('\n', start) - start);
}

std::string trim(std::string text) {
  while (!text.empty() && (text.front() == ' ')) text.erase(text.begin());
  return text;
}

// Keys made by openssl, read the way the scripts read them.
class CsrTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!peer_process::on_path("openssl")) return;
    dir_ = new temp_dir("crypto_peer_");
    int a = 1, b = 1, c = 1;
    openssl("genrsa -out " + dir_->file("rsa.pem") + " 2048", &a);
    openssl("ecparam -genkey -name prime256v1 -noout -out " + dir_->file("ec.pem"), &b);
    openssl("genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out " + dir_->file("ec8.pem"),
            &c);
    ready_ = !dir_->path().empty() && a == 0 && b == 0 && c == 0;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!ready_) GTEST_SKIP() << "openssl not available";
  }
  static certificate key_entry(const std::string& name) {
    certificate entry;
    parse_certificate_pem(entry, str(), str(), S(file_text(dir_->file(name))));
    return entry;
  }
  // Writes the request and returns openssl's -verify -text output.
  static std::string examine(const str& der, int* status) {
    const std::string path = dir_->file("request.der");
    write_file_text(path, to_std(der));
    return openssl("req -inform DER -in " + path + " -noout -verify -text", status);
  }
  static std::string public_key_of_request(const str& der) {
    const std::string path = dir_->file("request.der");
    write_file_text(path, to_std(der));
    return openssl("req -inform DER -in " + path + " -noout -pubkey");
  }
  static std::string public_key_of_key(const std::string& name) {
    return openssl("pkey -in " + dir_->file(name) + " -pubout");
  }

  static temp_dir* dir_;
  static bool ready_;
};
temp_dir* CsrTest::dir_ = nullptr;
bool CsrTest::ready_ = false;

const std::string defaults_subject = "C = XX, ST = Unknown, L = Unknown, O = tellmar, CN = ";

TEST_F(CsrTest, OpensslAcceptsRequestsOfEveryKeyForm) {
  struct row {
    const char* key_file;
    const char* algorithm;
  } rows[] = {
      {"rsa.pem", "rsaEncryption"},
      {"ec.pem", "id-ecPublicKey"},   // SEC 1
      {"ec8.pem", "id-ecPublicKey"},  // PKCS #8
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.key_file);
    const certificate entry = key_entry(r.key_file);
    const str der = generate_csr(entry, {str("host.example.net")}, {});
    int status = -1;
    const std::string text = examine(der, &status);
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("verify OK"), std::string::npos) << text;
    EXPECT_EQ(trim(line_after(text, "Subject:")),
              defaults_subject + "host.example.net, emailAddress = postmaster@localhost");
    EXPECT_EQ(trim(line_after(text, "Public Key Algorithm:")), r.algorithm);
    EXPECT_EQ(trim(line_after(text, "X509v3 Subject Alternative Name: \n")),
              "DNS:host.example.net");
    // Not critical: openssl would print "critical" after the extension name.
    EXPECT_EQ(line_after(text, "X509v3 Subject Alternative Name:"), " ");
    // The request carries the key's own public key.
    EXPECT_EQ(public_key_of_request(der), public_key_of_key(r.key_file));
  }
}

TEST_F(CsrTest, NamesInOrderAndSubjectOverrides) {
  const certificate entry = key_entry("rsa.pem");
  const std::map<str, str> subject = {{str("C"), str("DE")}, {str("O"), str("Acme Ltd")}};
  const str der = generate_csr(entry, {str("a.example.net"), str("b.example.net")}, subject);
  int status = -1;
  const std::string text = examine(der, &status);
  EXPECT_EQ(status, 0) << text;
  EXPECT_EQ(trim(line_after(text, "Subject:")),
            "C = DE, ST = Unknown, L = Unknown, O = Acme Ltd, CN = a.example.net, "
            "emailAddress = postmaster@localhost");
  EXPECT_EQ(trim(line_after(text, "X509v3 Subject Alternative Name: \n")),
            "DNS:a.example.net, DNS:b.example.net");
  // Every subject value is a UTF8String, the country and e-mail included.
  const std::string path = dir_->file("request.der");
  const std::string parsed = openssl("asn1parse -inform DER -in " + path);
  size_t strings = 0;
  for (size_t at = parsed.find("UTF8STRING"); at != std::string::npos;
       at = parsed.find("UTF8STRING", at + 1))
    strings++;
  EXPECT_EQ(strings, 6u);
  EXPECT_EQ(parsed.find("PRINTABLESTRING"), std::string::npos);
  EXPECT_EQ(parsed.find("IA5STRING"), std::string::npos);
}

TEST_F(CsrTest, EmptyNamesAndMissingKeys) {
  EXPECT_TRUE(generate_csr(key_entry("rsa.pem"), {}, {}).empty());
  // No key at all: the request has no usable key, but building it is safe.
  const str keyless = generate_csr(certificate(), {str("x.example.net")}, {});
  EXPECT_FALSE(keyless.empty());
  str outer = keyless;
  EXPECT_FALSE(der_take(outer, der_sequence).empty());
  // An EC scalar of zero or beyond the group order is refused.
  certificate zero;
  zero.ec_private = str::str_repeat('\0', 32);
  EXPECT_TRUE(generate_csr(zero, {str("x.example.net")}, {}).empty());
  certificate too_big;
  too_big.ec_private = str::str_repeat_uchar(0xff, 32);
  EXPECT_TRUE(generate_csr(too_big, {str("x.example.net")}, {}).empty());
}

TEST(MapGetOr, PresentAbsentAndEmpty) {
  const std::map<str, str> map = {{str("C"), str("DE")}, {str("ST"), str()}};
  EXPECT_EQ(to_std(map_get_or(map, str("C"), str("US"))), "DE");
  EXPECT_EQ(to_std(map_get_or(map, str("ST"), str("x"))), "");  // present but empty wins
  EXPECT_EQ(to_std(map_get_or(map, str("L"), str("Boston"))), "Boston");
}

}  // namespace
