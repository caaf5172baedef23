// Version words, the parameters a tls takes from the settings, and the TLS
// session store.
#include "crypto/tls_params.h"

#include "crypto/tls.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/profiler.h"
#include "foundation/run_mutexes.h"

std::map<str, tls_session> tls_sessions;

namespace {

int32_t keep_session_lifetime() { return 0; }
bool no_unknown_names(bool) { return false; }
bool no_served_names(const str&) { return false; }

}  // namespace

int32_t (*read_tls_session_duration)() = keep_session_lifetime;
bool (*tls_ignores_unknown_names)(bool sip_or_ldap) = no_unknown_names;
bool (*tls_serves_name)(const str& name) = no_served_names;

namespace {

// 0 for any word outside the table.
int version_step(const str& word) {
  if (word.equals_cstring("tls10")) return 1;
  if (word.equals_cstring("tls11")) return 2;
  if (word.equals_cstring("tls12")) return 3;
  if (word.equals_cstring("tls13")) return 4;
  return 0;
}

void arm_delete_timer(const str& id, tls_session& entry) {
  static bool named = false;
  if (!named) {
    set_callback_name(&tls::session_delete, "tls::session_delete");
    named = true;
  }
  entry.expiry_timer.callback(ctrl_timer_queue, static_cast<int64_t>(entry.lifetime) * 1000000000,
                              callback_argument(&tls::session_delete, id));
}

}  // namespace

uint32_t tls_version_from_word(const str& word, uint32_t default_version) {
  const int step = version_step(word);
  return step == 0 ? default_version : 0x0300u + static_cast<uint32_t>(step);
}

uint32_t dtls_version_from_word(const str& word, uint32_t default_version) {
  const int step = version_step(word);
  // DTLS has no version beside TLS 1.3; DTLS 1.1 does not exist but keeps
  // its place between the two.
  if (step == 0 || step == 4) return default_version;
  return 0xFF00u - static_cast<uint32_t>(step);
}

void tls::set_parameters(const str& client_min, const str& client_max, const str& server_min,
                         const str& server_max, const str& dtls_min, const str& dtls_max,
                         const str& rc4_word, const str& key_log_name) {
  client_min_version = tls_version_from_word(client_min, tls10_version);
  client_max_version = tls_version_from_word(client_max, tls12_version);
  server_min_version = tls_version_from_word(server_min, tls10_version);
  server_max_version = tls_version_from_word(server_max, tls12_version);
  dtls_min_version = dtls_version_from_word(dtls_min, dtls10_version);
  dtls_max_version = dtls_version_from_word(dtls_max, dtls12_version);
  rc4_enabled = rc4_word.equals_cstring("true");
  key_log_file = key_log_name;

  // The handshake speaks up to TLS 1.2. A minimum of "tls13" would refuse
  // every client and every server, a maximum would answer with a version
  // it cannot run; both are held at TLS 1.2.
  uint32_t* const limits[4] = {&client_min_version, &client_max_version, &server_min_version,
                               &server_max_version};
  bool capped = false;
  for (uint32_t* limit : limits) {
    if (*limit > tls12_version) {
      *limit = tls12_version;
      capped = true;
    }
  }
  // Told once while the settings ask for it, not for every connection.
  static bool told = false;
  if (capped && !told) log(4, str("TLS 1.3 is not supported, using TLS 1.2 as the version limit"));
  told = capped;
}

void tls::session_delete(const str& id) {
  ctrl_run_mutex.must_own("tls::session_delete", 1);
  profiling_scope scope(str("Delete TLS session"));
  // The id may live in the entry's own timer: take a copy before erasing.
  const str key = id;
  tls_sessions.erase(key);
}

void tls::apply_session_duration() {
  ctrl_run_mutex.must_own("tls::apply_session_duration", 1);
  if (session_id.empty()) return;
  auto entry = tls_sessions.find(session_id);
  if (entry == tls_sessions.end()) return;
  const int32_t seconds = read_tls_session_duration();
  if (seconds > 0) entry->second.lifetime = static_cast<uint32_t>(seconds);
}

void tls::store_session() {
  ctrl_run_mutex.must_own("tls::store_session", 1);
  if (!session_cache || session_id.empty()) return;
  tls_session& entry = tls_sessions[session_id];
  entry.cipher_suite = cipher_suite;
  entry.master_secret = params.master_secret;
  entry.peer_name = client_certificate_domain;
  arm_delete_timer(session_id, entry);
}

bool tls::resume_session(const str& id) {
  ctrl_run_mutex.must_own("tls::resume_session", 1);
  if (!session_cache || id.empty()) return false;
  auto entry = tls_sessions.find(id);
  if (entry == tls_sessions.end()) return false;
  session_id = id;
  cipher_suite = entry->second.cipher_suite;
  params.master_secret = entry->second.master_secret;
  client_certificate_domain = entry->second.peer_name;
  arm_delete_timer(entry->first, entry->second);
  return true;
}

int32_t tls_session_count() {
  ctrl_run_mutex.must_own("tls_session_count", 1);
  return static_cast<int32_t>(tls_sessions.size());
}
