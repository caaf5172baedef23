#include "db/settings/cert_table.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "crypto/cert_store.h"
#include "crypto/certificate.h"
#include "crypto/x509.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "foundation/file_util.h"
#include "foundation/run_mutexes.h"
#include "tests/crypto/peer_process.h"
#include "tests/crypto/tls_log_capture.h"
#include "tests/support/shared_fixture.h"
#include "tests/support/test_util.h"

namespace {

const char* const key_log_header = "#Automatically generated SSL/TLS log file\n";

// Self-signed P-256 CA certificates made by openssl once per test run, with
// the subjects of the phone makers' device CAs, the intermediate, the
// maker's root and a few public roots; and a domain certificate with its key.
struct test_pems {
  bool ok = false;
  std::map<std::string, str> pem;
};

const std::vector<std::pair<std::string, std::string>> pem_subjects = {
    {"jusk", "/O=Jusk/CN=Jusk Device CA"},
    {"polycom", "/CN=Polycom Root CA"},
    {"yealink", "/CN=Yealink Equipment Issuing CA"},
    {"brixa", "/CN=Brixa Root CA"},
    {"baltimore", "/C=IE/O=Baltimore/OU=CyberTrust/CN=Baltimore CyberTrust Root"},
    {"alpha", "/O=Alpha/CN=Alpha Root"},
    {"alpha_again", "/O=Alpha Two/CN=Alpha Root"},
    {"nameless", "/C=DE/O=Nameless Trust"},
    {"domain", "/CN=pbx.example.com"},
};

bool make_pems(const std::string& dir) {
  const std::string ca = " -addext basicConstraints=critical,CA:TRUE";
  for (const auto& [name, subject] : pem_subjects) {
    int status = 0;
    peer_process::run("cd '" + dir +
                          "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1"
                          " -nodes -days 3650 -keyout " + name + ".key -out " + name +
                          ".pem -subj '" + subject + "'" + (name == "domain" ? "" : ca) +
                          " 2>/dev/null",
                      &status);
    if (status != 0) return false;
  }
  // The intermediate, issued by the Baltimore test root.
  int status = 0;
  peer_process::run(
      "cd '" + dir +
          "' && printf 'basicConstraints=critical,CA:TRUE\\n' > ca.ext"
          " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
          " -keyout inter.key -out inter.csr -subj '/OU=Microsoft IT/CN=Microsoft IT TLS CA 4'"
          " 2>/dev/null && openssl x509 -req -in inter.csr -CA baltimore.pem -CAkey baltimore.key"
          " -set_serial 5 -days 3650 -extfile ca.ext -out inter.pem 2>/dev/null",
      &status);
  return status == 0;
}

const test_pems& pems() {
  static test_pems made = [] {
    test_pems t;
    if (!peer_process::on_path("openssl")) return t;
    const std::string dir = shared_fixture("cert_table_pems", make_pems);
    if (dir.empty()) return t;
    for (const auto& entry : pem_subjects) t.pem[entry.first] = from_std(file_text(dir + "/" + entry.first + ".pem"));
    t.pem["inter"] = from_std(file_text(dir + "/inter.pem"));
    t.pem["domain_key"] = from_std(file_text(dir + "/domain.key"));
    for (const auto& [name, text] : t.pem)
      if (text.empty()) return t;
    t.ok = true;
    return t;
  }();
  return made;
}

str pem(const char* name) { return pems().pem.at(name); }

// The test set: every list filled, with a public root that has no common
// names, a second one under names already taken and a text that is no
// certificate.
builtin_ca_set test_set() {
  builtin_ca_set cas;
  cas.client_cas = {{str("Jusk Device CA"), pem("jusk")},
                    {str("Polycom Root CA"), pem("polycom")},
                    {str("Yealink Equipment Issuing CA"), pem("yealink")}};
  cas.intermediate_ca = pem("inter");
  cas.own_root_ca = pem("brixa");
  cas.public_roots = {pem("alpha"), pem("nameless"), str("not a certificate\n"), pem("baltimore"),
                      pem("alpha_again")};
  return cas;
}

struct row_view {
  std::string subject, type;
  str pub, priv;
};

// The rows of the table in id order.
std::vector<row_view> table_rows() {
  std::vector<row_view> out;
  for (int32_t id = certificates.first(); id != 0; id = certificates.next(id))
    out.push_back({to_std(certificates.get(id, str("subject"))), to_std(certificates.get(id, str("type"))),
                   certificates.get(id, str("public")), certificates.get(id, str("private"))});
  return out;
}

// subject -> number of rows, with the type of the last one.
std::map<std::string, std::pair<int, std::string>> subjects() {
  std::map<std::string, std::pair<int, std::string>> out;
  for (const row_view& r : table_rows()) {
    out[r.subject].first++;
    out[r.subject].second = r.type;
  }
  return out;
}

// The subject of a store entry found under (kind, name), "-" when none.
std::string stored(const char* kind, const std::string& name) {
  const auto it = find_certificate(str(kind), from_std(name));
  if (it == certificate_store.end()) return "-";
  return to_std(dn_common_names(it->second.subject));
}

const std::map<std::string, std::pair<int, std::string>> builtin_rows = {
    {"Jusk Device CA", {1, "client"}},
    {"Polycom Root CA", {1, "client"}},
    {"Yealink Equipment Issuing CA", {1, "client"}},
    {"Microsoft IT#Microsoft IT TLS CA 4", {1, "server"}},
    {"Alpha Root", {1, "server"}},
    {"CyberTrust#Baltimore CyberTrust Root", {1, "server"}},
    {"Brixa Root CA", {1, "server"}},
};

class CertTableTest : public TlsLogTest {
 protected:
  void SetUp() override {
    TlsLogTest::SetUp();
    ctrl_run_mutex.lock("CertTableTest", 1);
    locked_ = true;
    if (!pems().ok) GTEST_SKIP() << "openssl not available";
    ASSERT_TRUE(dir_.create("cert_table_"));
    ASSERT_TRUE(dir_.enter());
    certificates.clear();
    certificate_store.clear();
    restart();
    replace_builtin_cas(test_set());
  }
  void TearDown() override {
    restore_builtin_cas();
    forget_table();
    certificate_store.clear();
    ctrl_write_registry(reg_key_log_file, str(), false);
    dir_.remove();
    if (locked_) ctrl_run_mutex.unlock("CertTableTest", 2);
    TlsLogTest::TearDown();
  }
  // The table as a new start finds it: read back from its row files.
  static void restart() { certificates.load(str("certificates")); }
  // Empties the table and detaches it from the directory, which goes.
  static void forget_table() {
    certificates.clear();
    certificates.name = str();
    certificates.saved_next_id = 0;
  }
  // A row as a user or the REST resource would add it.
  static int32_t add_row(const str& subject, const str& pub, const str& type, const str& priv = str()) {
    const int32_t id = certificates.create_row(false);
    certificates.set(id, str("private"), priv, false, false);
    certificates.set(id, str("public"), pub, false, false);
    certificates.set(id, str("type"), type, false, false);
    certificates.set(id, str("subject"), subject, true, false);
    return id;
  }
  static void expect_builtins_stored() {
    EXPECT_EQ(stored("client", "Jusk Device CA"), "Jusk Device CA");
    EXPECT_EQ(stored("client", "Polycom Root CA"), "Polycom Root CA");
    EXPECT_EQ(stored("client", "Yealink Equipment Issuing CA"), "Yealink Equipment Issuing CA");
    EXPECT_EQ(stored("server", "Microsoft IT#Microsoft IT TLS CA 4"), "Microsoft IT#Microsoft IT TLS CA 4");
    EXPECT_EQ(stored("server", "Alpha Root"), "Alpha Root");
    EXPECT_EQ(stored("server", "CyberTrust#Baltimore CyberTrust Root"),
              "CyberTrust#Baltimore CyberTrust Root");
    EXPECT_EQ(stored("server", "Brixa Root CA"), "Brixa Root CA");
  }

  temp_dir dir_;
  bool locked_ = false;
};

TEST_F(CertTableTest, FirstStartFillsTableStoreAndKeyLog) {
  ctrl_write_registry(reg_key_log_file, str("keys/tls.log"), false);
  load_certificate_table(false);
  EXPECT_EQ(subjects(), builtin_rows);
  const std::map<std::string, const char*> pem_of = {
      {"Jusk Device CA", "jusk"},
      {"Polycom Root CA", "polycom"},
      {"Yealink Equipment Issuing CA", "yealink"},
      {"Microsoft IT#Microsoft IT TLS CA 4", "inter"},
      {"Alpha Root", "alpha"},
      {"CyberTrust#Baltimore CyberTrust Root", "baltimore"},
      {"Brixa Root CA", "brixa"},
  };
  for (const row_view& r : table_rows()) {
    SCOPED_TRACE(r.subject);
    EXPECT_TRUE(r.priv.empty());
    EXPECT_EQ(r.pub, pem(pem_of.at(r.subject)));
  }
  expect_builtins_stored();
  // The first public root of a name wins; the second under it stays out.
  const auto alpha = find_certificate(str("server"), str("Alpha Root"));
  ASSERT_NE(alpha, certificate_store.end());
  certificate first;
  ASSERT_TRUE(parse_certificate_pem(first, str("default"), pem("alpha"), str()));
  EXPECT_EQ(alpha->second.chain, first.chain);

  EXPECT_EQ(dir_.read("keys/tls.log"), key_log_header);
  struct stat st;
  ASSERT_EQ(stat("keys/tls.log", &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST_F(CertTableTest, LaterStartsAddNothing) {
  load_certificate_table(false);
  add_row(str("pbx.example.com"), pem("domain"), str("domain"), pem("domain_key"));
  const std::vector<row_view> before = table_rows();
  const int32_t last = certificates.next_id;
  certificate_store.clear();
  restart();
  load_certificate_table(false);
  const std::vector<row_view> after = table_rows();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    SCOPED_TRACE(before[i].subject);
    EXPECT_EQ(after[i].subject, before[i].subject);
    EXPECT_EQ(after[i].type, before[i].type);
    EXPECT_EQ(after[i].pub, before[i].pub);
    EXPECT_EQ(after[i].priv, before[i].priv);
  }
  EXPECT_EQ(certificates.next_id, last);
  // The store is filled again from the rows alone, the key included.
  expect_builtins_stored();
  EXPECT_EQ(get_certificate(str("domain"), str("pbx.example.com"), false).ec_private.length(), 32);
}

// The private key never reaches the disk in the clear.
TEST_F(CertTableTest, PrivateKeyIsStoredEncrypted) {
  const int32_t id = add_row(str("pbx.example.com"), pem("domain"), str("domain"), pem("domain_key"));
  const std::string file = dir_.read("certificates/" + std::to_string(id) + ".xml");
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file.find("PRIVATE KEY"), std::string::npos);
  EXPECT_NE(file.find("BEGIN CERTIFICATE"), std::string::npos);
  restart();
  EXPECT_EQ(certificates.get(id, str("private")), pem("domain_key"));
}

TEST_F(CertTableTest, EmptiedTableGetsTheBuiltInsBack) {
  load_certificate_table(false);
  add_row(str("pbx.example.com"), pem("domain"), str("domain"), pem("domain_key"));
  while (certificates.first() != 0) certificates.delete_row(certificates.first());
  certificate_store.clear();
  restart();
  EXPECT_EQ(certificates.first(), 0);
  load_certificate_table(false);
  EXPECT_EQ(subjects(), builtin_rows);
  expect_builtins_stored();
}

TEST_F(CertTableTest, ReloadPutsBackOnlyWhatIsMissing) {
  load_certificate_table(false);
  const int32_t domain = add_row(str("pbx.example.com"), pem("domain"), str("domain"), pem("domain_key"));
  for (int32_t id = certificates.first(); id != 0; id = certificates.next(id)) {
    if (certificates.get(id, str("subject")) == str("Polycom Root CA")) {
      certificates.delete_row(id);
      delete_certificate(str("client"), str("Polycom Root CA"));
      break;
    }
  }
  ASSERT_EQ(subjects().count("Polycom Root CA"), 0u);
  const size_t rows_before = table_rows().size();

  // A plain start does not bring it back: the table is not empty.
  load_certificate_table(false);
  EXPECT_EQ(subjects().count("Polycom Root CA"), 0u);
  EXPECT_EQ(stored("client", "Polycom Root CA"), "-");

  load_certificate_table(true);
  auto expected = builtin_rows;
  expected["pbx.example.com"] = {1, "domain"};
  EXPECT_EQ(subjects(), expected);
  EXPECT_EQ(table_rows().size(), rows_before + 1);
  expect_builtins_stored();
  // The domain's row keeps its key, and the store entry has it.
  EXPECT_EQ(certificates.get(domain, str("private")), pem("domain_key"));
  const certificate entry = get_certificate(str("domain"), str("pbx.example.com"), false);
  EXPECT_EQ(entry.ec_private.length(), 32);

  load_certificate_table(true);
  EXPECT_EQ(subjects(), expected);
}

TEST_F(CertTableTest, BlankSubjectsAreDeletedAndNotStored) {
  const int32_t blank = add_row(str(" \t \t"), pem("alpha"), str("server"));
  const int32_t empty = add_row(str(), pem("alpha"), str("server"));
  const int32_t padded = add_row(str(" \tPadded Name\r\n"), pem("baltimore"), str("server"));
  load_certificate_table(false);
  EXPECT_FALSE(certificates.row_exists(blank));
  EXPECT_FALSE(certificates.row_exists(empty));
  EXPECT_EQ(dir_.read("certificates/" + std::to_string(blank) + ".xml"), "");
  EXPECT_TRUE(certificates.row_exists(padded));
  for (const auto& [key, entry] : certificate_store) {
    SCOPED_TRACE(to_std(key));
    EXPECT_NE(to_std(key).find_first_not_of("server \t"), std::string::npos);
  }
  // Stored under the trimmed subject; the row itself is left as it was.
  EXPECT_EQ(stored("server", "Padded Name"), "CyberTrust#Baltimore CyberTrust Root");
  EXPECT_EQ(certificates.get(padded, str("subject")), str(" \tPadded Name\r\n"));
  // The table held a certificate, so nothing built in was added.
  EXPECT_EQ(table_rows().size(), 1u);
}

TEST_F(CertTableTest, UnreadableRowIsReportedAndTheRunGoesOn) {
  add_row(str("Broken"), str("-----BEGIN CERTIFICATE-----\nnot base64 at all\n-----END CERTIFICATE-----\n"),
          str("server"));
  add_row(str("Alpha Root"), pem("alpha"), str("server"));
  load_certificate_table(false);
  EXPECT_EQ(stored("server", "Broken"), "-");
  EXPECT_EQ(stored("server", "Alpha Root"), "Alpha Root");
  bool reported = false;
  for (const std::string& line : log_texts()) reported |= line.find("Could not read certificate") != std::string::npos;
  EXPECT_TRUE(reported);
  EXPECT_EQ(table_rows().size(), 2u);
}

TEST_F(CertTableTest, EnsureOwnRootCa) {
  ensure_own_root_ca();
  EXPECT_EQ(subjects(), (std::map<std::string, std::pair<int, std::string>>{{"Brixa Root CA", {1, "server"}}}));
  // Stored at once, without waiting for a load.
  EXPECT_EQ(stored("server", "Brixa Root CA"), "Brixa Root CA");
  ensure_own_root_ca();
  EXPECT_EQ(table_rows().size(), 1u);

  // After a first start it is there already.
  certificates.clear();
  certificate_store.clear();
  load_certificate_table(false);
  const std::vector<row_view> before = table_rows();
  ensure_own_root_ca();
  EXPECT_EQ(table_rows().size(), before.size());
  EXPECT_EQ(subjects(), builtin_rows);
}

TEST_F(CertTableTest, EnsureOwnRootCaWithoutOne) {
  builtin_ca_set cas = test_set();
  cas.own_root_ca = str();
  replace_builtin_cas(cas);
  ensure_own_root_ca();
  EXPECT_EQ(certificates.first(), 0);
  EXPECT_TRUE(certificate_store.empty());
}

TEST_F(CertTableTest, AddServerCa) {
  const struct {
    const char* name;
    str text;
    size_t rows_after;
  } cases[] = {
      {"garbage", str("\x01\x02garbage"), 0},
      {"empty", str(), 0},
      {"no common names", pem("nameless"), 0},
      {"new", pem("alpha"), 1},
      {"same names again", pem("alpha_again"), 1},
      {"same text again", pem("alpha"), 1},
      {"client CA", pem("polycom"), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    add_server_ca(c.text);
    EXPECT_EQ(table_rows().size(), c.rows_after);
  }
  for (const row_view& r : table_rows()) EXPECT_EQ(r.type, "server");
  // The store learns of the rows at the next load.
  EXPECT_EQ(stored("server", "Alpha Root"), "-");
  load_certificate_table(false);
  EXPECT_EQ(stored("server", "Alpha Root"), "Alpha Root");
  EXPECT_EQ(stored("server", "Polycom Root CA"), "Polycom Root CA");
}

// The lists as they ship when nothing is built in: the run ends, the table
// stays empty and the key log is still started.
TEST_F(CertTableTest, NothingBuiltIn) {
  replace_builtin_cas(builtin_ca_set());
  ctrl_write_registry(reg_key_log_file, str("tls.log"), false);
  load_certificate_table(false);
  load_certificate_table(true);
  EXPECT_EQ(certificates.first(), 0);
  EXPECT_EQ(dir_.read("tls.log"), key_log_header);
}

TEST_F(CertTableTest, KeyLogFileStartsAnewAndFailuresDoNotStopTheLoad) {
  dir_.write("tls.log", "CLIENT_RANDOM 00 11\n");
  ctrl_write_registry(reg_key_log_file, str("tls.log"), false);
  load_certificate_table(false);
  EXPECT_EQ(dir_.read("tls.log"), key_log_header);

  dir_.write("plain", "a file, not a directory");
  ctrl_write_registry(reg_key_log_file, str("plain/tls.log"), false);
  certificates.clear();
  load_certificate_table(false);
  EXPECT_EQ(subjects(), builtin_rows);
  bool reported = false;
  for (const std::string& line : log_texts())
    reported |= line.find("Could not open plain/tls.log for writing") != std::string::npos;
  EXPECT_TRUE(reported);
}

// The public roots compiled in from the build machine's trust store.
TEST(PublicRootCas, EveryEntryParsesWithCommonNames) {
  ctrl_run_mutex.lock("PublicRootCas", 1);
  restore_builtin_cas();
  EXPECT_EQ(static_cast<int32_t>(builtin_cas().public_roots.size()), public_root_cas_count);
  EXPECT_EQ(public_root_cas[public_root_cas_count], nullptr);
  std::map<std::string, int> names;
  for (int32_t i = 0; i < public_root_cas_count; ++i) {
    SCOPED_TRACE(i);
    certificate entry;
    ASSERT_TRUE(parse_certificate_pem(entry, str("default"), str(public_root_cas[i]), str()));
    ASSERT_EQ(entry.chain.size(), 1u);
    const std::string n = to_std(dn_common_names(entry.subject));
    EXPECT_FALSE(n.empty());
    names[n]++;
  }
  const bool store_there = access("/usr/share/ca-certificates/mozilla", F_OK) == 0 ||
                           access("/etc/ssl/certs/ca-certificates.crt", F_OK) == 0;
  if (store_there) {
    EXPECT_GT(public_root_cas_count, 100);
    EXPECT_EQ(names.count("ISRG Root X1"), 1u);
  }

  // A first start with the compiled lists: one row per distinct name.
  temp_dir dir("public_roots_");
  ASSERT_TRUE(dir.enter());
  certificates.clear();
  certificate_store.clear();
  certificates.load(str("certificates"));
  load_certificate_table(false);
  std::map<std::string, int> rows;
  for (int32_t id = certificates.first(); id != 0; id = certificates.next(id)) {
    EXPECT_EQ(certificates.get(id, str("type")), str("server"));
    rows[to_std(certificates.get(id, str("subject")))]++;
  }
  EXPECT_EQ(rows.size(), names.size());
  for (const auto& [name, count] : rows) EXPECT_EQ(count, 1) << name;
  for (const auto& [name, count] : names) EXPECT_EQ(stored("server", name), name);
  certificates.clear();
  certificates.name = str();
  certificates.saved_next_id = 0;
  certificate_store.clear();
  dir.remove();
  ctrl_run_mutex.unlock("PublicRootCas", 2);
}

}  // namespace
