#include "crypto/x509.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <random>
#include <string>
#include <vector>

#include "crypto/certificate.h"
#include "crypto/digest.h"
#include "crypto/ecdsa.h"
#include "crypto/p256.h"
#include "crypto/rsa.h"
#include "foundation/encoding.h"
#include "tests/crypto/der_builder.h"
#include "tests/crypto/openssl_certs.h"

namespace {

using namespace der_builder;
using peer_process::to_hex;

std::string upper_hex(const str& s) { return to_std(hex_encode(s, true)); }

std::vector<std::string> split(const std::string& text, const std::string& sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(sep, start);
    out.push_back(text.substr(start, at - start));
    if (at == std::string::npos) return out;
    start = at + sep.size();
  }
}

// An RFC 2253 name as openssl prints it (last RDN first) rendered the way
// dn_common_names renders the Name.
std::string common_names_of_rfc2253(const std::string& text) {
  std::vector<std::string> parts = split(text, ",");
  std::string out;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (it->rfind("CN=", 0) != 0 && it->rfind("OU=", 0) != 0) continue;
    if (!out.empty()) out += "#";
    out += it->substr(3);
  }
  return out;
}

std::vector<std::string> cn_values_of_rfc2253(const std::string& text) {
  std::vector<std::string> parts = split(text, ",");
  std::vector<std::string> out;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it)
    if (it->rfind("CN=", 0) == 0) out.push_back(it->substr(3));
  return out;
}

// The content bytes of openssl's subjectAltName entries.
std::vector<std::string> alt_name_contents(const std::string& san) {
  std::vector<std::string> out;
  if (san.empty()) return out;
  for (const std::string& entry : split(san, ", ")) {
    const size_t colon = entry.find(':');
    const std::string kind = entry.substr(0, colon);
    const std::string value = entry.substr(colon + 1);
    if (kind != "IP Address") {
      out.push_back(value);
      continue;
    }
    unsigned char raw[16];
    if (inet_pton(AF_INET, value.c_str(), raw) == 1)
      out.push_back(std::string(reinterpret_cast<char*>(raw), 4));
    else if (inet_pton(AF_INET6, value.c_str(), raw) == 1)
      out.push_back(std::string(reinterpret_cast<char*>(raw), 16));
    else
      out.push_back("unparsable " + value);
  }
  return out;
}

// "2100-01-01 21:46:07Z" -> the certificate's time text: GeneralizedTime
// from 2050 on, UTCTime before.
std::string time_text_of_iso(const std::string& iso) {
  std::string digits;
  for (char c : iso)
    if (isdigit(static_cast<unsigned char>(c))) digits.push_back(c);
  if (digits.substr(0, 4) < "2050") digits = digits.substr(2);
  return digits + "Z";
}

uint64_t ms_of_iso(const openssl_certs::files& f, const std::string& iso) {
  const std::string seconds =
      f.run("date -u -d '" + iso.substr(0, iso.size() - 1) + "' +%s");
  return std::stoull(seconds) * 1000;
}

// Every field the decoder fills, compared with what openssl reports of the
// same certificate.
TEST(X509Peer, FieldsMatchOpenssl) {
  const openssl_certs::files& f = openssl_certs::get();
  if (!f.ok) GTEST_SKIP() << "openssl not available";
  for (const char* name : {"leaf.pem", "inter.pem", "root.pem", "ec.pem", "v1.pem"}) {
    SCOPED_TRACE(name);
    const std::vector<str> blocks =
        pem_blocks(from_std(f.read(name)), str("BEGIN CERTIFICATE"), str("END CERTIFICATE"));
    ASSERT_EQ(blocks.size(), 1u);
    const std::string der = f.der_of(name);
    ASSERT_EQ(to_std(blocks[0]), der);
    const x509_info info = x509_decode(blocks[0]);
    auto fields = f.x509_fields(name);

    std::string fingerprint;
    for (unsigned char c : to_std(sha256_binary(blocks[0]))) {
      char two[4];
      snprintf(two, sizeof two, "%02X", c);
      if (!fingerprint.empty()) fingerprint += ":";
      fingerprint += two;
    }
    EXPECT_EQ(fingerprint, fields["sha256"]);
    EXPECT_EQ(upper_hex(info.serial.trim_left_char('\0')), fields["serial"]);
    EXPECT_EQ(to_std(dn_common_names(info.subject)), common_names_of_rfc2253(fields["subject"]));
    EXPECT_EQ(to_std(dn_common_names(info.issuer)), common_names_of_rfc2253(fields["issuer"]));
    EXPECT_EQ(to_std(info.not_before), time_text_of_iso(fields["notBefore"]));
    EXPECT_EQ(to_std(info.not_after), time_text_of_iso(fields["notAfter"]));
    EXPECT_EQ(asn1_time_to_ms(info.not_before), ms_of_iso(f, fields["notBefore"]));
    EXPECT_EQ(asn1_time_to_ms(info.not_after), ms_of_iso(f, fields["notAfter"]));

    std::vector<std::string> names;
    for (const str& n : info.names) names.push_back(to_std(n));
    std::vector<std::string> expected = cn_values_of_rfc2253(fields["subject"]);
    if (expected.empty()) expected.push_back(split(common_names_of_rfc2253(fields["subject"]), "#").back());
    for (const std::string& alt : alt_name_contents(fields["san"])) expected.push_back(alt);
    EXPECT_EQ(names, expected);

    if (info.is_ec) {
      const std::string spki = f.run(std::string("openssl x509 -in ") + name +
                                     " -noout -pubkey | openssl pkey -pubin -outform DER");
      EXPECT_EQ(to_hex(to_std(info.public_point)), to_hex(spki.substr(spki.size() - 64)));
      EXPECT_EQ(to_hex(to_std(info.curve)), "2a8648ce3d030107");
      EXPECT_TRUE(info.public_modulus.empty());
      EXPECT_TRUE(info.public_exponent.empty());
    } else {
      EXPECT_EQ(upper_hex(info.public_modulus), fields["modulus"]);
      EXPECT_EQ(to_hex(to_std(info.public_exponent)), "010001");
      EXPECT_TRUE(info.curve.empty());
      EXPECT_TRUE(info.public_point.empty());
    }
    // tbs is the element right after the outer header.
    const size_t outer_header = static_cast<unsigned char>(der[1]) < 0x80 ? 2 : 2 + (der[1] & 0x7f);
    EXPECT_EQ(to_std(info.tbs), der.substr(outer_header, info.tbs.length()));
    EXPECT_EQ(to_hex(to_std(info.signature_algorithm)).substr(0, 2), "06");
    EXPECT_EQ(info.extensions.empty(), std::string(name) == "v1.pem");
  }
}

// tbs, signature and keys are the ones openssl signed with: the leaf
// verifies under the intermediate's RSA key, the P-256 certificate under
// its own key.
TEST(X509Peer, SignaturesVerifyWithDecodedKeys) {
  const openssl_certs::files& f = openssl_certs::get();
  if (!f.ok) GTEST_SKIP() << "openssl not available";
  const x509_info leaf = x509_decode(from_std(f.der_of("leaf.pem")));
  const x509_info inter = x509_decode(from_std(f.der_of("inter.pem")));
  const str block = rsa_recover_block(inter.public_exponent, inter.public_modulus, leaf.signature, false);
  ASSERT_EQ(block.length(), inter.public_modulus.length() - 1);
  EXPECT_EQ(block.at(0), 1);
  EXPECT_EQ(block.right(32), sha256_binary(leaf.tbs));

  const x509_info ec = x509_decode(from_std(f.der_of("ec.pem")));
  p256_state state;
  EXPECT_TRUE(ecdsa_verify(state, str("\x04", 1) + ec.public_point, sha256_binary(ec.tbs), ec.signature));
  EXPECT_FALSE(ecdsa_verify(state, str("\x04", 1) + ec.public_point, sha256_binary(leaf.tbs), ec.signature));
}

// Every proper prefix of a certificate and random changes to it decode
// without a crash; a cut certificate has no fields at all.
TEST(X509Peer, CutAndDamagedCertificates) {
  const openssl_certs::files& f = openssl_certs::get();
  if (!f.ok) GTEST_SKIP() << "openssl not available";
  const std::string der = f.der_of("leaf.pem");
  for (size_t n = 0; n < der.size(); n++) {
    const x509_info info = x509_decode(from_std(der.substr(0, n)));
    ASSERT_TRUE(info.tbs.empty() && info.subject.empty() && info.names.empty() &&
                info.serial.empty() && info.public_modulus.empty())
        << n;
  }
  std::mt19937 rng(11);
  for (int round = 0; round < 2000; round++) {
    std::string damaged = der;
    for (int k = 0; k < 3; k++) damaged[rng() % damaged.size()] = static_cast<char>(rng());
    const x509_info info = x509_decode(from_std(damaged));
    for (const str& n : info.names) ASSERT_LE(n.length(), static_cast<int32_t>(der.size()));
  }
}

const std::string utf8 = "\x0c";
str S(const std::string& s) { return from_std(s); }

struct names_case {
  const char* what;
  std::string subject;  // Name content
  std::vector<std::string> names;
  std::string common;   // dn_common_names
  std::string display;  // dn_display_name
};

TEST(X509Names, SubjectReaders) {
  const std::vector<names_case> cases = {
      {"two common names in order",
       rdn(oid_cn, 0x0c, "a.example.com") + rdn(oid_o, 0x0c, "Org") + rdn(oid_cn, 0x13, "b.example.com"),
       {"a.example.com", "b.example.com"}, "a.example.com#b.example.com", "b.example.com"},
      {"units only: last unit is the name",
       rdn(oid_ou, 0x0c, "First") + rdn(oid_ou, 0x13, "Second"), {"Second"}, "First#Second", "Second"},
      {"IA5String and BMPString common names are ignored",
       rdn(oid_cn, 0x16, "ia5.example.com") + rdn(oid_cn, 0x1e, std::string("\0x", 2)), {}, "", ""},
      {"T61String counts for names but not for display",
       rdn(oid_cn, 0x14, "t61.example.com"), {"t61.example.com"}, "t61.example.com", ""},
      {"multi-valued RDN: first attribute only",
       set({seq({oid_o, tlv(0x0c, "Org")}), seq({oid_cn, tlv(0x0c, "hidden")})}) +
           set({seq({oid_cn, tlv(0x0c, "seen"), tlv(0x0c, "extra")})}),
       {"seen"}, "seen", "seen"},
      {"printable common name wins the display",
       rdn(oid_cn, 0x13, "Printable") + rdn(oid_ou, 0x0c, "Unit"), {"Printable"}, "Printable#Unit",
       "Printable"},
      {"UTF8 common name followed by a unit: unit is displayed",
       rdn(oid_cn, 0x0c, "Utf8") + rdn(oid_ou, 0x0c, "Unit"), {"Utf8"}, "Utf8#Unit", "Unit"},
      {"garbage after a good RDN", rdn(oid_cn, 0x0c, "ok") + std::string("\x31\x85\x01", 3), {"ok"}, "ok", "ok"},
      {"empty name", "", {}, "", ""},
  };
  for (const names_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> names;
    for (const str& n : certificate_names(S(c.subject), str())) names.push_back(to_std(n));
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(to_std(dn_common_names(S(c.subject))), c.common);
    EXPECT_EQ(to_std(dn_display_name(S(c.subject))), c.display);
  }
}

std::string alt_name_extension(const std::string& general_names, bool critical) {
  std::vector<std::string> parts = {tlv(0x06, "\x55\x1d\x11")};
  if (critical) parts.push_back(tlv(0x01, "\xff"));
  parts.push_back(tlv(0x04, general_names));
  return seq(parts);
}

TEST(X509Names, SubjectAltNames) {
  const std::string ip4("\xc0\x00\x02\x07", 4);
  const std::string dns = tlv(0x82, "www.example.com");
  const std::string other_extension = seq({tlv(0x06, "\x55\x1d\x13"), tlv(0x04, seq({}))});
  struct alt_case {
    const char* what;
    std::string extensions;  // the Extensions SEQUENCE element
    std::vector<std::string> names;
  };
  const std::vector<alt_case> cases = {
      {"critical and uncritical, both contribute, other extensions passed over",
       seq({alt_name_extension(seq({dns}), true), other_extension,
            alt_name_extension(seq({tlv(0x87, ip4), tlv(0x81, "a@b.c")}), false)}),
       {"cn", "www.example.com", ip4, "a@b.c"}},
      {"a lone stray byte gives nothing", seq({alt_name_extension(tlv(0x30, "\x82"), false)}), {"cn"}},
      {"stray byte after an entry",
       seq({alt_name_extension(tlv(0x30, dns + "\x82"), false)}), {"cn", "www.example.com"}},
      {"directory name as DER content",
       seq({alt_name_extension(seq({tlv(0xa4, seq({rdn(oid_cn, 0x0c, "dir")}))}), false)}),
       {"cn", seq({rdn(oid_cn, 0x0c, "dir")})}},
      {"broken entry length ends the walk",
       seq({alt_name_extension(seq({dns, std::string("\x82\x40zz", 4)}), false)}), {"cn", "www.example.com"}},
      {"no extensions", "", {"cn"}},
  };
  const std::string subject = rdn(oid_cn, 0x0c, "cn");
  for (const alt_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> names;
    for (const str& n : certificate_names(S(subject), S(c.extensions))) names.push_back(to_std(n));
    EXPECT_EQ(names, c.names);
  }
}

// A certificate built by hand: EC key, optional unique identifiers, the
// given extensions.
std::string hand_certificate(const std::string& unique_ids, const std::string& extensions) {
  const std::string algorithm = seq({tlv(0x06, "\x2a\x86\x48\xce\x3d\x04\x03\x02")});
  const std::string key = seq({seq({tlv(0x06, "\x2a\x86\x48\xce\x3d\x02\x01"),
                                    tlv(0x06, "\x2a\x86\x48\xce\x3d\x03\x01\x07")}),
                               tlv(0x03, std::string("\x00\x04", 2) + std::string(64, 'P'))});
  const std::string name = seq({rdn(oid_cn, 0x0c, "hand.example.com")});
  const std::string tbs =
      seq({tlv(0xa0, tlv(0x02, "\x02")), tlv(0x02, std::string("\x00\x99", 2)), algorithm, name,
           seq({tlv(0x17, "240101000000Z"), tlv(0x18, "21000101000000Z")}), name, key, unique_ids,
           extensions.empty() ? "" : tlv(0xa3, extensions)});
  return seq({tbs, algorithm, tlv(0x03, std::string("\x00\x30\x00", 3))});
}

TEST(X509Decode, HandBuiltCertificate) {
  const std::string extensions = seq({alt_name_extension(seq({tlv(0x82, "alt.example.com")}), false)});
  for (bool with_ids : {false, true}) {
    SCOPED_TRACE(with_ids ? "with unique identifiers" : "plain");
    const std::string ids = with_ids ? tlv(0x81, std::string("\x00\x01", 2)) + tlv(0x82, std::string("\x00\x02", 2)) : "";
    const x509_info info = x509_decode(S(hand_certificate(ids, extensions)));
    EXPECT_TRUE(info.is_ec);
    EXPECT_EQ(to_std(info.public_point), std::string(64, 'P'));
    EXPECT_EQ(to_hex(to_std(info.serial)), "0099");
    EXPECT_EQ(to_std(info.not_after), "21000101000000Z");
    EXPECT_EQ(asn1_time_to_ms(info.not_after), 4102444800000ull);
    EXPECT_EQ(to_std(info.extensions), extensions);
    EXPECT_EQ(info.names, (std::vector<str>{str("hand.example.com"), str("alt.example.com")}));
    EXPECT_EQ(to_hex(to_std(info.signature)), "3000");
  }
  EXPECT_EQ(certificate_first_name(S(hand_certificate("", extensions))), str("hand.example.com"));
  EXPECT_EQ(certificate_first_name(str()), str("???"));
  EXPECT_EQ(certificate_first_name(str("not a certificate")), str("???"));
  const x509_info nothing = x509_decode(str("\x30\x03garbage"));
  EXPECT_TRUE(nothing.tbs.empty() && nothing.issuer.empty() && !nothing.is_ec);
}

TEST(X509Time, Conversion) {
  struct time_case {
    const char* text;
    uint64_t seconds;
  };
  const std::vector<time_case> cases = {
      {"691231235959Z", 3155759999},     // UTCTime 69 is 2069
      {"700101000000Z", 0},              // 1970
      {"700101000001Z", 1},
      {"991231235959Z", 946684799},
      {"000101000000Z", 946684800},
      {"20991231235959Z", 4102444799},
      {"21000101000000Z", 4102444800},   // after 2099: a valid date
      {"21090204214523Z", 4389457523},
      {"99991231235959Z", 253402300799},
      {"19691231235959Z", 0},            // before 1970
      {"20240230120000Z", 1709294400},   // day not checked against the month: 1 March
      {"20241301000000Z", 0},            // month 13
      {"20240100000000Z", 0},            // day 0
      {"20240101240000Z", 0},            // hour 24
      {"20240101006000Z", 0},            // minute 60
      {"2024010100000aZ", 0},
      {"20240101000000", 0},             // no Z: 14 characters
      {"20240101000000+", 0},
      {"2401010000Z", 0},
      {"", 0},
  };
  for (const time_case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(asn1_time_to_ms(str(c.text)), c.seconds * 1000);
  }
}

}  // namespace
