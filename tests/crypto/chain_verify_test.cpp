#include "crypto/chain_verify.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "crypto/cert_store.h"
#include "crypto/certificate.h"
#include "crypto/digest.h"
#include "crypto/rsa.h"
#include "crypto/x509.h"
#include "foundation/encoding.h"
#include "foundation/run_mutexes.h"
#include "tests/crypto/peer_process.h"
#include "tests/crypto/tls_log_capture.h"
#include "tests/support/shared_fixture.h"
#include "tests/support/test_util.h"

namespace {

// Certificates made by openssl once per test run, shared by its test
// processes (tests/support/shared_fixture.h). RSA root -> intermediate -> leaf and the same in
// P-256, the leaf re-signed with other digests, issuers that may not sign
// certificates, validity periods set with `openssl ca`, a version-1 root, a
// forged intermediate and a pair of CAs that issue each other.
const char* const make_certificates_script = R"(set -e
exec 2>gen.log
printf 'basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n' > ca.ext
printf 'basicConstraints=CA:FALSE\n' > noca.ext
printf 'basicConstraints=critical,CA:TRUE\nkeyUsage=critical,digitalSignature\n' > nosign.ext
printf 'keyUsage=critical,keyCertSign\n' > kuonly.ext
printf 'subjectAltName=DNS:leaf.example.com\n' > leaf.ext
for k in root inter leaf other other2; do openssl genrsa -out $k.key 2048; done
for k in ecroot ecinter ecleaf; do openssl ecparam -name prime256v1 -genkey -noout -out $k.key; done
for k in noca kuonly nosign self v1root fakeinter cyc_y0; do cp other.key $k.key; done
cp other2.key cyc_x.key
n=100
csr() { openssl req -new -key $2.key -subj "$3" -out $1.csr; }
x509() { n=$((n+1)); openssl x509 -req -set_serial $n -days 30 "$@"; }
sign() { x509 -in $2.csr -CA $3.pem -CAkey $3.key -out $1.pem "${@:4}"; }
selfsign() { csr $1 $1 "$2"; x509 -in $1.csr -signkey $1.key -out $1.pem "${@:3}"; }
selfsign root '/CN=Chain Root' -extfile ca.ext
csr inter inter '/CN=Chain Inter'; sign inter inter root -extfile ca.ext
csr leaf leaf '/CN=leaf.example.com'; sign leaf leaf inter -extfile leaf.ext
for md in sha1 sha384 sha512 md5; do sign leaf_$md leaf inter -extfile leaf.ext -$md; done
sign leaf_pss leaf inter -extfile leaf.ext -sigopt rsa_padding_mode:pss
selfsign ecroot '/CN=EC Root' -extfile ca.ext
csr ecinter ecinter '/CN=EC Inter'; sign ecinter ecinter ecroot -extfile ca.ext
csr ecleaf ecleaf '/CN=ec.example.com'; sign ecleaf ecleaf ecinter -extfile leaf.ext
sign ecleaf_sha384 ecleaf ecinter -extfile leaf.ext -sha384
sign leaf_under_ec leaf ecinter -extfile leaf.ext
sign ecleaf_under_rsa ecleaf inter -extfile leaf.ext
for bad in noca kuonly nosign; do
  csr $bad $bad "/CN=Bad $bad"; sign $bad $bad root -extfile $bad.ext
  sign leaf_$bad leaf $bad -extfile leaf.ext
done
selfsign self '/CN=self.example.com' -extfile noca.ext; sign leaf_self leaf self -extfile leaf.ext
selfsign v1root '/CN=V1 Root'; sign leaf_v1 leaf v1root -extfile leaf.ext
selfsign fakeinter '/CN=Chain Inter' -extfile ca.ext; sign leaf_forged leaf fakeinter -extfile leaf.ext
selfsign cyc_y0 '/CN=Cycle Y' -extfile ca.ext
csr cyc_x cyc_x '/CN=Cycle X'; sign cyc_x cyc_x cyc_y0 -extfile ca.ext
sign cyc_y cyc_y0 cyc_x -extfile ca.ext
sign leaf_cycle leaf cyc_x -extfile leaf.ext
mkdir cadb; : > cadb/index.txt; echo 1000 > cadb/serial
printf '[ca]\ndefault_ca=c\n[p]\ncommonName=supplied\n[c]\npolicy=p\n' > ca.cnf
printf 'database=cadb/index.txt\nnew_certs_dir=cadb\nserial=cadb/serial\n' >> ca.cnf
printf 'unique_subject=no\ndefault_md=sha256\n' >> ca.cnf
csr old leaf '/CN=old.example.com'
dated() {
  openssl ca -batch -config ca.cnf -cert inter.pem -keyfile inter.key -in old.csr -notext \
    -extfile leaf.ext -startdate $2 -enddate $3 -out $1.pem
}
dated old 20000101000000Z 20010101000000Z
dated future 20900101000000Z 20950101000000Z
dated y2105 20200101000000Z 21050101000000Z
)";

struct made_files {
  bool ok = false;
  std::string dir;
  std::string path(const std::string& name) const { return dir + "/" + name; }
  std::string run(const std::string& command, int* status = nullptr) const {
    return peer_process::run("cd '" + dir + "' && " + command, status);
  }
};

bool make_certificates(const std::string& dir) {
  write_file_text(dir + "/make.sh", make_certificates_script);
  int status = 0;
  peer_process::run("cd '" + dir + "' && bash make.sh", &status);
  if (status != 0)
    fprintf(stderr, "making certificates failed:\n%s\n", file_text(dir + "/gen.log").c_str());
  return status == 0;
}

const made_files& files() {
  static made_files made = [] {
    made_files f;
    if (!peer_process::on_path("openssl") || !peer_process::on_path("bash")) return f;
    f.dir = shared_fixture("chain_verify", make_certificates);
    f.ok = !f.dir.empty();
    return f;
  }();
  return made;
}

// The DER of a made PEM file, read without the code under test.
str der_of(const std::string& name) {
  const std::string pem = file_text(files().path(name + ".pem"));
  const size_t begin = pem.find('\n', pem.find("-----BEGIN CERTIFICATE-----"));
  const size_t end = pem.find("-----END CERTIFICATE-----");
  if (begin == std::string::npos || end == std::string::npos) return str();
  return base64_decode(from_std(pem.substr(begin + 1, end - begin - 1)));
}

std::string pem_of(const str& der) {
  return "-----BEGIN CERTIFICATE-----\n" + to_std(base64_encode(der, 16)) +
         "\n-----END CERTIFICATE-----\n";
}

uint64_t wall_clock_ms() { return static_cast<uint64_t>(time(nullptr)) * 1000; }

// A copy with one byte flipped at position (negative: from the end).
str flipped(const str& der, int32_t position) {
  std::string bytes = to_std(der);
  const size_t at = position < 0 ? bytes.size() + position : static_cast<size_t>(position);
  bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
  return from_std(bytes);
}

class ChainVerifyTest : public TlsLogTest {
 protected:
  void SetUp() override {
    TlsLogTest::SetUp();
    ctrl_run_mutex.lock("ChainVerifyTest", 1);
    certificate_store.clear();
    ca_store.clear();
    if (!files().ok) GTEST_SKIP() << "openssl not available";
  }
  void TearDown() override {
    certificate_store.clear();
    ca_store.clear();
    ctrl_run_mutex.unlock("ChainVerifyTest", 2);
    TlsLogTest::TearDown();
  }

  // Files a trusted certificate under the kind with its own common names, as
  // the loaders of trusted CAs do.
  static void trust(const str& kind, const str& der) {
    const certificate entry = set_certificate(kind, dn_common_names(x509_decode(der).subject),
                                              from_std(pem_of(der)), str());
    ASSERT_FALSE(entry.chain.empty());
  }

  static int32_t verify(const str& purpose, std::vector<str> chain,
                        uint64_t now = wall_clock_ms()) {
    return verify_certificate_chain(purpose, now, chain, 0, 0);
  }

  static bool has_log(const std::string& text) {
    for (const std::string& line : log_texts())
      if (line == text) return true;
    return false;
  }
};

// Our verdict beside `openssl verify -CAfile trusted -untrusted others leaf`
// on the same certificates at the same moment.
struct peer_case {
  const char* name;
  const char* leaf;  // a made file, or "tampered:<file>:<offset>" (-1: the last byte)
  std::vector<const char*> others;   // the rest of the chain, in order
  std::vector<const char*> trusted;  // filed under "server"
  bool verifies;
  const char* openssl_options = "";  // where the peer needs telling to judge as we do
};

str load_case_certificate(const std::string& name) {
  if (name.rfind("tampered:", 0) != 0) return der_of(name);
  const size_t colon = name.find(':', 9);
  const str der = der_of(name.substr(9, colon - 9));
  const std::string where = name.substr(colon + 1);
  // "subject": the first letter of the subject's common name, which keeps
  // the certificate well-formed.
  if (where == "subject") return flipped(der, der.find(str("leaf.example.com")));
  return flipped(der, std::stoi(where));
}

TEST_F(ChainVerifyTest, VerdictsMatchOpensslVerify) {
  const std::vector<peer_case> cases = {
      {"rsa chain", "leaf", {"inter"}, {"root"}, true},
      {"ec chain", "ecleaf", {"ecinter"}, {"ecroot"}, true},
      {"rsa leaf under ec intermediate", "leaf_under_ec", {"ecinter"}, {"ecroot"}, true},
      {"ec leaf under rsa intermediate", "ecleaf_under_rsa", {"inter"}, {"root"}, true},
      {"sha1", "leaf_sha1", {"inter"}, {"root"}, true},
      {"sha384", "leaf_sha384", {"inter"}, {"root"}, true},
      {"sha512", "leaf_sha512", {"inter"}, {"root"}, true},
      {"root sent along", "leaf", {"inter", "root"}, {"root"}, true},
      {"order after the leaf", "leaf", {"ecroot", "root", "inter"}, {"root"}, true},
      {"issuer basicConstraints CA false", "leaf_noca", {"noca"}, {"root"}, false},
      {"issuer keyUsage without basicConstraints", "leaf_kuonly", {"kuonly"}, {"root"}, false},
      {"issuer CA without keyCertSign", "leaf_nosign", {"nosign"}, {"root"}, false},
      {"leaf signed by a trusted non-CA", "leaf_self", {}, {"self"}, false},
      {"tampered rsa signature", "tampered:leaf:-1", {"inter"}, {"root"}, false},
      {"tampered ec signature", "tampered:ecleaf:-1", {"ecinter"}, {"ecroot"}, false},
      {"tampered signed part", "tampered:leaf:subject", {"inter"}, {"root"}, false},
      {"forged intermediate", "leaf_forged", {"inter"}, {"root"}, false},
      {"expired in 2001", "old", {"inter"}, {"root"}, false},
      {"not valid before 2090", "future", {"inter"}, {"root"}, false},
      {"valid until 2105", "y2105", {"inter"}, {"root"}, true},
      // openssl takes MD5 by default and refuses it once asked for any
      // digest strength; we always refuse it.
      {"md5", "leaf_md5", {"inter"}, {"root"}, false, "-auth_level 1"},
      {"self-signed not trusted", "self", {}, {"root"}, false},
      {"self-signed trusted as itself", "self", {}, {"self"}, true},
      {"version 1 root", "leaf_v1", {}, {"v1root"}, true},
      {"intermediate missing", "leaf", {}, {"root"}, false},
      {"issuers in a cycle", "leaf_cycle", {"cyc_x", "cyc_y"}, {"root"}, false},
  };
  for (const peer_case& c : cases) {
    SCOPED_TRACE(c.name);
    certificate_store.clear();
    temp_dir dir("crypto_peer_");
    ASSERT_FALSE(dir.path().empty());
    std::string trusted_pem, others_pem;
    for (const char* name : c.trusted) {
      const str der = der_of(name);
      trust(str("server"), der);
      trusted_pem += pem_of(der);
    }
    std::vector<str> chain = {load_case_certificate(c.leaf)};
    for (const char* name : c.others) {
      chain.push_back(der_of(name));
      others_pem += pem_of(chain.back());
    }
    EXPECT_EQ(verify(str("server"), chain) == 0, c.verifies);

    write_file_text(dir.file("trusted.pem"), trusted_pem);
    write_file_text(dir.file("leaf.pem"), pem_of(chain.front()));
    std::string command = std::string("openssl verify ") + c.openssl_options + " -CAfile '" +
                          dir.file("trusted.pem") + "'";
    if (!others_pem.empty()) {
      write_file_text(dir.file("others.pem"), others_pem);
      command += " -untrusted '" + dir.file("others.pem") + "'";
    }
    int status = -1;
    const std::string said =
        peer_process::run(command + " '" + dir.file("leaf.pem") + "' 2>&1", &status);
    EXPECT_EQ(status == 0, c.verifies) << said;
  }
}

TEST_F(ChainVerifyTest, RefusalsSayWhy) {
  struct row {
    const char* leaf;
    const char* issuer;
    std::string line;
  };
  const std::vector<row> rows = {
      {"leaf_noca", "noca", "Certificate issuer Bad noca is not a CA"},
      {"leaf_nosign", "nosign", "Certificate issuer Bad nosign is not a CA"},
      {"leaf_md5", "inter",
       "Refusing MD5 signature on certificate for leaf.example.com leaf.example.com"},
      {"leaf_pss", "inter", "Unknown hash algorithm 2A864886F70D01010A"},
      {"ecleaf_sha384", "ecinter", "Unknown DSA hash algorithm 2A8648CE3D040303"},
  };
  trust(str("server"), der_of("root"));
  trust(str("server"), der_of("ecroot"));
  for (const row& r : rows) {
    SCOPED_TRACE(r.leaf);
    reset_log();
    EXPECT_EQ(verify(str("server"), {der_of(r.leaf), der_of(r.issuer)}), -1);
    EXPECT_TRUE(has_log(r.line)) << ::testing::PrintToString(log_texts());
  }
}

TEST_F(ChainVerifyTest, ValidityIsCheckedOnceTheClockIsSet) {
  trust(str("server"), der_of("root"));
  const std::vector<str> chain = {der_of("old"), der_of("inter")};
  const uint64_t first_of_2018 = 1514764800000ULL, in_2024 = 1704067200000ULL;
  // The intermediate was made today, so only a clock that counts as unset
  // passes the certificate that ended in 2001.
  EXPECT_EQ(verify(str("server"), chain, first_of_2018), 0);
  EXPECT_EQ(verify(str("server"), chain, in_2024), -1);
  EXPECT_TRUE(
      has_log("Certificate for old.example.com leaf.example.com expired: 000101000000Z - "
              "010101000000Z"))
      << ::testing::PrintToString(log_texts());
  reset_log();
  const std::vector<str> late = {der_of("y2105"), der_of("inter")};
  EXPECT_EQ(verify(str("server"), late, wall_clock_ms()), 0);
  EXPECT_EQ(verify(str("server"), late, 4102444800000ULL + 1000),
            -1);  // 2100, the intermediate has ended
  EXPECT_TRUE(has_log(
      "Certificate for Chain Inter expired: " + to_std(x509_decode(der_of("inter")).not_before) +
      " - " + to_std(x509_decode(der_of("inter")).not_after)));
}

TEST_F(ChainVerifyTest, AnchorsAreThoseOfThePurpose) {
  trust(str("server"), der_of("root"));
  const std::vector<str> chain = {der_of("leaf"), der_of("inter")};
  EXPECT_EQ(verify(str("server"), chain), 0);
  EXPECT_EQ(verify(str("client"), chain), -1);
  trust(str("client"), der_of("root"));
  EXPECT_EQ(verify(str("client"), chain), 0);
  // An intermediate filed as trusted ends the chain there.
  certificate_store.clear();
  trust(str("server"), der_of("inter"));
  EXPECT_EQ(verify(str("server"), {der_of("leaf")}), 0);
}

TEST_F(ChainVerifyTest, CaStoreSuppliesALeftOutIntermediate) {
  trust(str("server"), der_of("root"));
  ca_store[str("chain inter")] = der_of("inter");
  std::vector<str> chain = {der_of("leaf")};
  EXPECT_EQ(verify_certificate_chain(str("server"), wall_clock_ms(), chain, 0, 0), 0);
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[1], der_of("inter"));
  // Same issuer name, made with another key.
  EXPECT_EQ(verify(str("server"), {der_of("leaf_forged")}), -1);
  // The stored intermediate is checked like one sent along.
  ca_store[str("bad noca")] = der_of("noca");
  EXPECT_EQ(verify(str("server"), {der_of("leaf_noca")}), -1);
  // Without its own issuer trusted it leads nowhere.
  certificate_store.clear();
  EXPECT_EQ(verify(str("server"), {der_of("leaf")}), -1);
}

TEST_F(ChainVerifyTest, ChainsOfMoreThanTenAreRefused) {
  trust(str("server"), der_of("root"));
  std::vector<str> chain = {der_of("leaf"), der_of("inter")};
  const str unrelated = der_of("ecroot");
  while (chain.size() < 10) chain.push_back(unrelated);
  EXPECT_EQ(verify(str("server"), chain), 0);
  chain.push_back(unrelated);
  EXPECT_EQ(verify(str("server"), chain), -1);
  // A missing intermediate from the CA store may not push it over either.
  ca_store[str("chain inter")] = der_of("inter");
  chain.erase(chain.begin() + 1);
  EXPECT_EQ(chain.size(), 10u);
  EXPECT_EQ(verify(str("server"), chain), -1);
}

// Signature blocks made with the intermediate's private key and spliced
// into the leaf: only the exact EMSA-PKCS1-v1_5 encoding passes.
TEST_F(ChainVerifyTest, RsaBlocksMustBeExactPkcs1) {
  certificate issuer;
  ASSERT_TRUE(parse_certificate_pem(issuer, str(),
                                    from_std(file_text(files().path("inter.pem"))),
                                    from_std(file_text(files().path("inter.key")))));
  rsa_key key;
  rsa_set_private_key(key, issuer.rsa_d, issuer.rsa_e, issuer.rsa_n, issuer.rsa_p, issuer.rsa_q);
  trust(str("server"), der_of("root"));
  const str leaf = der_of("leaf");
  const str inter = der_of("inter");
  const int32_t k = issuer.rsa_n.length();
  ASSERT_EQ(k, 256);
  const str digest = sha256_binary(x509_decode(leaf).tbs);
  const std::string info(
      "\x30\x31\x30\x0D\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20", 19);
  const std::string info_no_null(
      "\x30\x2F\x30\x0B\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x04\x20", 17);
  const std::string h = to_std(digest);
  auto block = [&](const std::string& head, const std::string& tail) {
    return head + std::string(k - head.size() - tail.size(), '\xFF') + tail;
  };
  struct row {
    const char* name;
    std::string block;
    int32_t expected;
  };
  std::string one_pad_byte = block(std::string("\x00\x01", 2), std::string(1, '\0') + info + h);
  one_pad_byte[5] = '\xFE';
  const std::vector<row> rows = {
      {"exact", block(std::string("\x00\x01", 2), std::string(1, '\0') + info + h), 0},
      {"padding byte", one_pad_byte, -1},
      {"block type 2", block(std::string("\x00\x02", 2), std::string(1, '\0') + info + h), -1},
      {"DigestInfo without NULL",
       block(std::string("\x00\x01", 2), std::string(1, '\0') + info_no_null + h), -1},
      {"digest alone at the end", block(std::string("\x00\x01", 2), std::string(1, '\0') + h), -1},
      {"no zero separator", block(std::string("\x00\x01", 2), info + h), -1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_EQ(r.block.size(), static_cast<size_t>(k));
    const str signature = rsa_decrypt_raw(key, from_std(r.block));
    ASSERT_EQ(signature.length(), k);
    const str resigned = leaf.left(leaf.length() - k) + signature;
    EXPECT_EQ(verify(str("server"), {resigned, inter}), r.expected);
  }
}

TEST_F(ChainVerifyTest, ChainRootIsFoundForProvisioning) {
  const str leaf = der_of("leaf"), inter = der_of("inter"), root = der_of("root");
  str found;
  EXPECT_EQ(to_std(certificate_chain_root({leaf, inter, root}, found)), "Chain Root");
  EXPECT_EQ(found, root);
  // Without the root: the last certificate, named by its issuer.
  found = str("unchanged");
  EXPECT_EQ(to_std(certificate_chain_root({leaf, inter}, found)), "Chain Root");
  EXPECT_EQ(found, inter);
  // A root filed under "server" ends the walk; an empty entry gives no DER.
  trust(str("server"), root);
  found = str();
  EXPECT_EQ(to_std(certificate_chain_root({leaf, inter}, found)), "Chain Root");
  EXPECT_EQ(found, root);
  certificate_store[certificate_key(str("server"), str("Chain Root"))] = certificate();
  found = str("unchanged");
  EXPECT_EQ(to_std(certificate_chain_root({leaf, inter}, found)), "Chain Root");
  EXPECT_TRUE(found.empty());
  // A cycle ends at the depth limit with the root untouched.
  found = str("unchanged");
  EXPECT_TRUE(
      certificate_chain_root({der_of("leaf_cycle"), der_of("cyc_x"), der_of("cyc_y")}, found)
          .empty());
  EXPECT_EQ(to_std(found), "unchanged");
  found = str("unchanged");
  EXPECT_TRUE(certificate_chain_root({}, found).empty());
  EXPECT_EQ(to_std(found), "unchanged");
}

TEST_F(ChainVerifyTest, SelfSignedMeansItsOwnKeySigned) {
  const struct {
    const char* name;
    bool self_signed;
  } rows[] = {{"root", true},  {"ecroot", true}, {"self", true},  {"v1root", true},
              {"leaf", false}, {"inter", false}, {"cyc_y", false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(is_self_signed(der_of(r.name)), r.self_signed);
  }
  EXPECT_FALSE(is_self_signed(flipped(der_of("root"), -1)));
  EXPECT_FALSE(is_self_signed(flipped(der_of("ecroot"), -1)));
  EXPECT_FALSE(is_self_signed(str()));
}

TEST_F(ChainVerifyTest, GarbageIsRefusedQuietly) {
  trust(str("server"), der_of("root"));
  const str leaf = der_of("leaf"), inter = der_of("inter");
  std::vector<str> garbage = {str(),
                              str("\x30", 1),
                              str("\x30\x82\xFF\xFF", 4),
                              leaf.left(100),
                              inter.left(inter.length() - 1),
                              str("not a certificate at all")};
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) {
    std::string bytes = to_std(leaf);
    for (int flips = 0; flips < 4; ++flips) bytes[rng() % bytes.size()] = static_cast<char>(rng());
    garbage.push_back(from_std(bytes));
  }
  for (const str& bad : garbage) {
    EXPECT_EQ(verify(str("server"), {bad}), -1);
    EXPECT_EQ(verify(str("server"), {leaf, bad}), -1);
    EXPECT_EQ(verify(str("server"), {bad, inter}), -1);
    str root;
    certificate_chain_root({bad, bad}, root);
    is_self_signed(bad);
  }
  // A trusted entry that holds no usable key.
  certificate_store[certificate_key(str("server"), str("Chain Inter"))] = certificate();
  EXPECT_EQ(verify(str("server"), {leaf}), -1);
}

}  // namespace
