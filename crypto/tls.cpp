// The tls object: construction, reset, identity, logging, version tests,
// cipher-suite properties and the pseudo-random functions.
#include "crypto/tls.h"

#include "crypto/cert_store.h"
#include "crypto/digest.h"
#include "crypto/hmac.h"
#include "foundation/encoding.h"
#include "foundation/log.h"

namespace {

struct suite_info {
  uint16_t code;
  bool rsa;
  bool ecdsa;
  bool ecdhe;
  uint8_t cipher;
  uint8_t mac;
  uint8_t block_length;
  bool cbc;
  bool gcm;
};

const suite_info suites[] = {
    {0x0004, true, false, false, 1, 1, 1, false, false},
    {0x0005, true, false, false, 1, 2, 1, false, false},
    {0x002F, true, false, false, 2, 2, 16, true, false},
    {0x0035, true, false, false, 3, 2, 16, true, false},
    {0xC013, false, false, true, 2, 2, 16, true, false},
    {0xC014, false, false, true, 3, 2, 16, true, false},
    {0xC027, false, false, true, 2, 3, 16, true, false},
    {0xC02F, false, false, true, 2, 3, 16, true, true},
    {0xC009, false, true, true, 2, 2, 16, true, false},
    {0xC00A, false, true, true, 3, 2, 16, true, false},
};

const suite_info no_suite = {0x0000, false, false, false, 0, 0, 1, false, false};

const suite_info& suite_of(const str& code) {
  if (code.length() != 2) return no_suite;
  const uint16_t value = static_cast<uint16_t>(code.at(0) << 8 | code.at(1));
  for (const suite_info& s : suites)
    if (s.code == value) return s;
  return no_suite;
}

// First and last four bytes of longer data, so that lines stay short.
str data_summary(const str& data) {
  if (data.length() <= 8) return hex_encode(data, false);
  return str::format("%x..%x", fmt_str(data.left(4)), fmt_str(data.right(4)));
}

}  // namespace

bool suite_is_rsa(const str& suite) { return suite_of(suite).rsa; }
bool suite_is_ecdsa(const str& suite) { return suite_of(suite).ecdsa; }
bool suite_is_ecdhe(const str& suite) { return suite_of(suite).ecdhe; }
uint32_t suite_cipher(const str& suite) { return suite_of(suite).cipher; }
uint32_t suite_mac(const str& suite) { return suite_of(suite).mac; }
uint32_t suite_block_length(const str& suite) { return suite_of(suite).block_length; }
bool suite_is_cbc(const str& suite) { return suite_of(suite).cbc; }
bool suite_is_gcm(const str& suite) { return suite_of(suite).gcm; }

str bytes_increment(const str& bytes) {
  str out = bytes;
  const int32_t n = out.length();
  if (n == 0) return out;
  char* p = out.writable_data();
  for (int32_t i = n - 1; i >= 0; --i) {
    if (++p[i] != 0) break;
  }
  return out;
}

tls::tls()
    : write_epoch(str::str_repeat(0, 2)),
      write_epoch_sequence(str::str_repeat(0, 6)),
      other_epoch_sequence(str::str_repeat(0, 6)),
      write_sequence_number(str::str_repeat(0, 8)),
      read_sequence_number(str::str_repeat(0, 8)) {}

tls::~tls() = default;

void tls::reset() {
  // A fresh object carries every initial value; only what the settings and
  // the local certificate gave the connection survives. The DTLS handshake
  // buffer and the SRTP keys of the last call go with the rest, so nothing
  // of one connection leaks into the next.
  const uint32_t limits[6] = {client_min_version, client_max_version, server_min_version,
                              server_max_version, dtls_min_version,   dtls_max_version};
  const bool rc4 = rc4_enabled;
  const str key_log = key_log_file;
  const str local_fingerprint = fingerprint;
  *this = tls();
  client_min_version = limits[0];
  client_max_version = limits[1];
  server_min_version = limits[2];
  server_max_version = limits[3];
  dtls_min_version = limits[4];
  dtls_max_version = limits[5];
  rc4_enabled = rc4;
  key_log_file = key_log;
  fingerprint = local_fingerprint;
}

void tls::set_log_prefix(const str& name) { log_prefix = str::format("%s: ", fmt_str(name)); }
void tls::set_client_role(bool check_certificate) { check_server_certificate = check_certificate; }
void tls::set_owner_index(int32_t domain_id) { log_domain = domain_id; }
void tls::set_session_cache(bool on) { session_cache = on; }
void tls::set_domain(const str& name) { domain = name; }
void tls::set_server_name(const str& name) { server_name = name; }

void tls::dtls_fingerprint() {
  dtls = true;
  const ::certificate local = get_certificate(cert_kind_domain, domain, true);
  sha256_context ctx;
  sha256_init(ctx);
  for (const str& der : local.chain) sha256_update(ctx, der);
  uint8_t digest[32];
  sha256_final(ctx, digest);
  static const char digits[] = "0123456789ABCDEF";
  char text[95];
  for (int i = 0; i < 32; ++i) {
    text[3 * i] = digits[digest[i] >> 4];
    text[3 * i + 1] = digits[digest[i] & 15];
    if (i < 31) text[3 * i + 2] = ':';
  }
  fingerprint = str(text, 95);
}

void tls::log(int level, const str& text) {
  const bool global = should_log(log_cat_tls, level);
  const bool own = log_domain > 0 && should_log_domain(log_cat_tls, level, log_domain);
  if (!global && !own) return;
  const str line = dtls ? str::format("DTLS %s%s", fmt_str(log_prefix), fmt_str(text))
                        : str::format("%s%s", fmt_str(log_prefix), fmt_str(text));
  if (global) log_add_message_global(log_cat_tls, level, log_domain, line, empty_str);
  if (own) log_add_message_domain(log_cat_tls, level, log_domain, line, empty_str);
}

void tls::log_debug(const str& text) { log(9, text); }

void tls::log_data(const str& text, const str& data) {
  const bool global = should_log(log_cat_tls, 9);
  const bool own = log_domain > 0 && should_log_domain(log_cat_tls, 9, log_domain);
  if (!global && !own) return;
  log(9, str::format("%s(%s)", fmt_str(text), fmt_str(data_summary(data))));
}

bool tls::is_ssl3() const {
  if (version.length() < 2) return true;
  if (version.at(0) == 0xFE) return false;
  return version.at(0) < 3 || version.at(1) == 0;
}

bool tls::is_tls11() const {
  return version.length() == 2 && version.at(0) == 3 && version.at(1) == 2;
}

bool tls::is_tls12() const {
  if (version.length() != 2) return false;
  if (dtls) return version.at(0) == 0xFE && version.at(1) == 0xFD;
  return version.at(0) == 3 && version.at(1) == 3;
}

bool tls::client_offered_suite(uint32_t code) const {
  for (uint32_t offered : offered_suites)
    if (offered == code) return true;
  return false;
}

str tls::prf_tls10(const str& secret, const str& label, const str& seed, uint32_t length) {
  const int32_t half = (secret.length() + 1) / 2;
  const str joined = label + seed;
  const str md5_part = p_md5(secret.left(half), joined, length);
  const str sha1_part = p_sha1(secret.right(half), joined, length);
  const int32_t n = static_cast<int32_t>(length);
  return md5_part.left(n) ^ sha1_part.left(n);
}

str tls::prf_tls12(const str& secret, const str& label, const str& seed, uint32_t length) {
  return p_sha256(secret, label + seed, length).left(static_cast<int32_t>(length));
}
