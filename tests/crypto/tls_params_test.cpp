#include "crypto/tls_params.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/hooks.h"
#include "crypto/tls.h"
#include "db/settings/registry.h"
#include "foundation/str.h"
#include "foundation/str_util.h"
#include "foundation/timer.h"
#include "mail/tls_parameters_standin.h"
#include "tests/crypto/tls_pair.h"

namespace {

using tls_pair::tls_log;

TEST(TlsParams, VersionWords) {
  struct row {
    const char* word;
    uint32_t tls_value;   // with the default 0x0303
    uint32_t dtls_value;  // with the default 0xFEFD
  };
  const row rows[] = {
      {"tls10", 0x0301, 0xFEFF}, {"tls11", 0x0302, 0xFEFE}, {"tls12", 0x0303, 0xFEFD},
      {"tls13", 0x0304, 0xFEFD}, {"max", 0x0303, 0xFEFD},   {"TLS12", 0x0303, 0xFEFD},
      {"", 0x0303, 0xFEFD},      {"tls10 ", 0x0303, 0xFEFD}, {"ssl3", 0x0303, 0xFEFD},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.word);
    EXPECT_EQ(tls_version_from_word(str(r.word), 0x0303), r.tls_value);
    EXPECT_EQ(dtls_version_from_word(str(r.word), 0xFEFD), r.dtls_value);
  }
  EXPECT_EQ(tls_version_from_word(str("max"), 0x0301), 0x0301u);
  EXPECT_EQ(dtls_version_from_word(str("tls13"), 0xFEFF), 0xFEFFu);
}

// The settings as set_tls_parameters reads them, and the limits every new
// connection takes.
TEST(TlsParams, LimitsFromTheSettings) {
  struct row {
    const char* client_min;
    const char* client_max;
    const char* server_min;
    const char* server_max;
    const char* dtls_min;
    const char* dtls_max;
    const char* rc4;
    uint32_t limits[6];
    bool rc4_enabled;
  };
  const row rows[] = {
      {"tls10", "max", "tls10", "max", "tls10", "max", "false",
       {0x0301, 0x0303, 0x0301, 0x0303, 0xFEFF, 0xFEFD}, false},
      {"tls12", "tls12", "tls11", "tls11", "tls12", "tls12", "true",
       {0x0303, 0x0303, 0x0302, 0x0302, 0xFEFD, 0xFEFD}, true},
      {"TLS12", "junk", "", "tls10", "tls11", "tls10", "True",
       {0x0301, 0x0303, 0x0301, 0x0301, 0xFEFE, 0xFEFF}, false},
      // TLS 1.3 is held at 1.2, so no client or server is refused.
      {"tls13", "tls13", "tls13", "tls13", "tls13", "tls13", "false",
       {0x0303, 0x0303, 0x0303, 0x0303, 0xFEFF, 0xFEFD}, false},
  };
  const int indices[] = {reg_tlsc_min_version, reg_tlsc_max_version, reg_tls_min_version,
                         reg_tls_max_version,  reg_dtls_min_version, reg_dtls_max_version,
                         reg_tls_rc4,          reg_key_log_file};
  str saved[8];
  for (int i = 0; i < 8; ++i) saved[i] = ctrl_read_registry(indices[i]);
  // The defaults of a fresh system.
  EXPECT_EQ(saved[0], str("tls10"));
  EXPECT_EQ(saved[1], str("max"));
  EXPECT_EQ(saved[6], str("false"));
  EXPECT_TRUE(saved[7].empty());
  EXPECT_EQ(ctrl_read_registry(reg_tls_session_duration), str("86400"));

  for (const row& r : rows) {
    SCOPED_TRACE(r.client_min);
    const char* words[] = {r.client_min, r.client_max, r.server_min, r.server_max,
                           r.dtls_min,   r.dtls_max,   r.rc4,        "keys.txt"};
    for (int i = 0; i < 8; ++i) ctrl_write_registry(indices[i], str(words[i]), false);
    tls t;
    set_tls_parameters(t);
    const uint32_t got[6] = {t.client_min_version, t.client_max_version, t.server_min_version,
                             t.server_max_version, t.dtls_min_version,   t.dtls_max_version};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], r.limits[i]) << i;
    EXPECT_EQ(t.rc4_enabled, r.rc4_enabled);
    EXPECT_EQ(t.key_log_file, str("keys.txt"));
  }
  for (int i = 0; i < 8; ++i) ctrl_write_registry(indices[i], saved[i], false);
}

TEST(TlsParams, Tls13IsToldOnceWhileSet) {
  const std::string line = "TLS 1.3 is not supported, using TLS 1.2 as the version limit";
  tls a;
  a.set_parameters(str("tls10"), str("max"), str("tls10"), str("max"), str(), str(), str(), str());
  tls_log log;
  a.set_parameters(str("tls10"), str("tls13"), str("tls10"), str("tls12"), str(), str(), str(), str());
  EXPECT_EQ(a.client_max_version, 0x0303u);
  EXPECT_TRUE(log.has(line));
  log.clear();
  a.set_parameters(str("tls10"), str("tls13"), str("tls10"), str("tls12"), str(), str(), str(), str());
  EXPECT_FALSE(log.has(line));
  // Changed back and set again, it is told again.
  a.set_parameters(str("tls10"), str("max"), str("tls10"), str("max"), str(), str(), str(), str());
  a.set_parameters(str("tls10"), str("max"), str("tls13"), str("max"), str(), str(), str(), str());
  EXPECT_EQ(a.server_min_version, 0x0303u);
  EXPECT_TRUE(log.has(line));
}

// Runs the control queue's first entry when it is the given timer's.
bool run_if_first(timer& t) {
  if (ctrl_timer_queue.entries.empty() || ctrl_timer_queue.entries.begin()->second.owner != &t)
    return false;
  ctrl_timer_queue.next();
  return true;
}

class TlsSessionStore : public testing::Test {
 protected:
  void SetUp() override {
    install_hooks();  // the store reads tls_session_duration through them
    tls_sessions.clear();
  }
  void TearDown() override { tls_sessions.clear(); }

  // A server connection after a full handshake with session caching on.
  static void handshake_done(tls& t, const str& id) {
    t.set_session_cache(true);
    t.session_id = id;
    t.cipher_suite = tls_pair::two_bytes(0xC02F);
    t.params.master_secret = str::str_repeat(0x31, 48);
    t.client_certificate_domain = str("example.com");
    t.store_session();
  }
};

TEST_F(TlsSessionStore, StoredSessionsExpireAfterTheirLifetime) {
  const str id = random_bytes(32);
  tls t;
  handshake_done(t, id);
  ASSERT_EQ(tls_session_count(), 1);
  tls_session& entry = tls_sessions.at(id);
  EXPECT_EQ(entry.lifetime, 3600u);
  EXPECT_TRUE(entry.expiry_timer.is_armed());
  EXPECT_GE(entry.expiry_timer.seconds_left(), 3599);
  EXPECT_LE(entry.expiry_timer.seconds_left(), 3600);

  // Its timer running out removes it.
  ASSERT_TRUE(run_if_first(entry.expiry_timer));
  EXPECT_EQ(tls_session_count(), 0);
  // Deleting it again does nothing.
  tls::session_delete(id);
  EXPECT_EQ(tls_session_count(), 0);
}

TEST_F(TlsSessionStore, ResumptionCopiesTheSessionAndRearmsTheTimer) {
  const str id = random_bytes(32);
  tls first;
  handshake_done(first, id);
  const int64_t first_due = tls_sessions.at(id).expiry_timer.position->first;

  tls second;
  second.set_session_cache(true);
  EXPECT_FALSE(second.resume_session(random_bytes(32)));
  ASSERT_TRUE(second.resume_session(id));
  EXPECT_EQ(second.session_id, id);
  EXPECT_EQ(second.cipher_suite, tls_pair::two_bytes(0xC02F));
  EXPECT_EQ(second.params.master_secret, str::str_repeat(0x31, 48));
  EXPECT_EQ(second.client_certificate_domain, str("example.com"));
  timer& t = tls_sessions.at(id).expiry_timer;
  EXPECT_GE(t.position->first, first_due);  // counted from the resumption
  EXPECT_EQ(ctrl_timer_queue.entries.size(), 1u);

  tls no_cache;
  EXPECT_FALSE(no_cache.resume_session(id));
  ASSERT_TRUE(run_if_first(t));
  EXPECT_EQ(tls_session_count(), 0);
}

TEST_F(TlsSessionStore, SessionDurationAppliesFromTheNextStore) {
  const str saved = ctrl_read_registry(reg_tls_session_duration);
  const str id = random_bytes(32);
  tls t;
  handshake_done(t, id);
  tls_session& entry = tls_sessions.at(id);

  const struct {
    const char* setting;
    uint32_t lifetime;
  } rows[] = {{"0", 3600}, {"-5", 3600}, {"soon", 3600}, {" 600", 600}, {"+900", 900}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.setting);
    ctrl_write_registry(reg_tls_session_duration, str(r.setting), false);
    t.apply_session_duration();
    EXPECT_EQ(entry.lifetime, r.lifetime);
  }
  ctrl_write_registry(reg_tls_session_duration, str("600"), false);
  t.apply_session_duration();
  EXPECT_GE(entry.expiry_timer.seconds_left(), 3599);  // the running timer is untouched
  t.store_session();
  EXPECT_LE(entry.expiry_timer.seconds_left(), 600);
  EXPECT_GE(entry.expiry_timer.seconds_left(), 599);

  tls other;  // no session: nothing happens
  other.apply_session_duration();
  ctrl_write_registry(reg_tls_session_duration, saved, false);
}

TEST_F(TlsSessionStore, CountsEntriesNotConnections) {
  const str id = random_bytes(32);
  tls a;
  tls b;
  handshake_done(a, id);
  handshake_done(b, id);
  handshake_done(b, random_bytes(32));
  EXPECT_EQ(tls_session_count(), 2);
  tls no_id;
  no_id.set_session_cache(true);
  no_id.store_session();
  tls no_cache;
  no_cache.session_id = random_bytes(32);
  no_cache.store_session();
  EXPECT_EQ(tls_session_count(), 2);
}

TEST_F(TlsSessionStore, FatalAlertRemovesTheSession) {
  const str id = random_bytes(32);
  tls t;
  handshake_done(t, id);
  t.receive(tls_pair::tls_record_bytes(tls_alert, tls12_version, str::str_chars2(1, 42)));
  EXPECT_TRUE(t.alert_received);
  EXPECT_EQ(tls_session_count(), 1);  // a warning keeps it
  t.receive(tls_pair::tls_record_bytes(tls_alert, tls12_version, str::str_chars2(2, 40)));
  EXPECT_EQ(tls_session_count(), 0);
  EXPECT_TRUE(ctrl_timer_queue.entries.empty());
}

}  // namespace
