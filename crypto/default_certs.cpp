#include "crypto/default_certs.h"

#include <vector>

#include "crypto/cert_store.h"
#include "crypto/ecdsa.h"
#include "crypto/p256.h"
#include "crypto/private_key.h"
#include "crypto/rsa_keygen.h"
#include "crypto/self_signed.h"
#include "crypto/x509.h"
#include "foundation/clock.h"
#include "foundation/file_util.h"
#include "foundation/log.h"

const char* const default_rsa_certificate_file = "default-rsa.pem";
const char* const default_ec_certificate_file = "default-ec.pem";
const char* const intermediate_ca_file = "intermediate-ca.pem";

namespace {

constexpr int32_t rsa_bits = 2048;
constexpr int64_t backdate_seconds = 86400;  // peers whose clocks run behind
constexpr int64_t lifetime_seconds = 3650LL * 86400;
const char* const default_common_name = "localhost";

void log_tls(int level, const str& text) {
  if (should_log(log_cat_tls, level))
    log_add_message_global(log_cat_tls, level, 0, text, empty_str);
}

self_signed_request default_request() {
  const int64_t now = static_cast<int64_t>(now_ms() / 1000);
  return self_signed_request{str(default_common_name), now - backdate_seconds,
                             now + lifetime_seconds};
}

str make_rsa_pair() {
  rsa_key key;
  if (!rsa_generate_key(key, rsa_bits)) return str();
  return pem_encode("CERTIFICATE", self_signed_rsa_certificate(key, default_request())) +
         pem_encode("RSA PRIVATE KEY", rsa_private_key_der(key));
}

str make_ec_pair() {
  p256_state state;
  ecdh_generate_key(state);
  state.sign_private = state.ecdh_private;
  const str point = ecdh_public_key(state);
  return pem_encode("CERTIFICATE", self_signed_ec_certificate(state, point, default_request())) +
         pem_encode("EC PRIVATE KEY", ec_private_key_der(state.ecdh_private.to_bytes(32), point));
}

bool usable_rsa_pair(const certificate& entry) {
  if (entry.chain.empty() || entry.is_ec || entry.rsa_n.empty() ||
      entry.rsa_n != entry.public_modulus)
    return false;
  rsa_key key;
  rsa_set_private_key(key, entry.rsa_d, entry.rsa_e, entry.rsa_n, entry.rsa_p, entry.rsa_q);
  return rsa_key_consistent(key);
}

bool usable_ec_pair(const certificate& entry) {
  return !entry.chain.empty() && entry.is_ec &&
         ec_private_key_matches(entry.ec_private, entry.curve, entry.public_point);
}

// Reads the pair from its file, or makes and stores a new one when there is
// no file or it does not hold a matching pair. The entry is filled either
// way; a pair that could not be stored serves this run only.
void load_pair(certificate& entry, const char* file, bool (*usable)(const certificate&),
               str (*make)()) {
  const str path(file);
  const str text = read_file(path, true);
  if (!text.empty()) {
    if (parse_certificate_pem(entry, cert_kind_domain, text, text) && usable(entry)) return;
    log_tls(2,
            str::format("Default certificate file %s holds no matching key pair, making a new one",
                        fmt_str(path)));
    rename_file(path, path + str(".broken"));
    entry = certificate();
  }
  const str fresh = make();
  if (fresh.empty()) return;  // the generator logged why
  if (write_file(fresh, path))
    log_tls(4, str::format("Made default certificate %s", fmt_str(path)));
  parse_certificate_pem(entry, cert_kind_domain, fresh, fresh);
}

str certificate_pem(const certificate& entry) {
  str text;
  for (const str& der : entry.chain) text += pem_encode("CERTIFICATE", der);
  return text;
}

void load_intermediate_ca() {
  const str text = read_file(str(intermediate_ca_file), true);
  if (text.empty()) return;
  const std::vector<str> blocks =
      pem_blocks(text, str("BEGIN CERTIFICATE"), str("END CERTIFICATE"));
  const str name =
      blocks.empty() ? str() : dn_common_names(x509_decode(blocks[0]).subject).to_lower();
  if (name.empty()) {
    log_tls(2, str::format("No CA certificate in %s", fmt_cstring(intermediate_ca_file)));
    return;
  }
  ca_store[name] = blocks[0];
}

}  // namespace

void load_default_certificates() {
  default_rsa_certificate = certificate();
  default_ec_certificate = certificate();
  load_pair(default_rsa_certificate, default_rsa_certificate_file, usable_rsa_pair, make_rsa_pair);
  load_pair(default_ec_certificate, default_ec_certificate_file, usable_ec_pair, make_ec_pair);
  // Deleting the "default" entry later parses these texts again; they are
  // rebuilt from the entry so the certificate text never carries the key.
  default_rsa_certificate_pem = certificate_pem(default_rsa_certificate);
  default_rsa_key_pem = default_rsa_certificate.key_der.empty()
                            ? str()
                            : pem_encode("RSA PRIVATE KEY", default_rsa_certificate.key_der);
  certificate_store[certificate_key(cert_kind_default, str())] = default_rsa_certificate;
  load_intermediate_ca();
}
