#include "crypto/certificate.h"

#include "crypto/chain_verify.h"
#include "crypto/private_key.h"
#include "crypto/x509.h"
#include "foundation/clock.h"
#include "foundation/encoding.h"
#include "foundation/json.h"
#include "foundation/log.h"

namespace {

const str label_begin_certificate("BEGIN CERTIFICATE");
const str label_end_certificate("END CERTIFICATE");

// Key block labels in the order of preference: PKCS#1 RSA, PKCS#8, SEC 1 EC.
struct key_labels {
  const char* begin;
  const char* end;
};
constexpr key_labels key_block_labels[] = {
    {"BEGIN RSA PRIVATE KEY", "END RSA PRIVATE KEY"},
    {"BEGIN PRIVATE KEY", "END PRIVATE KEY"},
    {"BEGIN EC PRIVATE KEY", "END EC PRIVATE KEY"},
};

const str pem_trim_set(" \t\r\n");

void log_tls(int level, const str& text) {
  if (should_log(log_cat_tls, level)) log_add_message_global(log_cat_tls, level, 0, text, empty_str);
}

bool is_verifying_purpose(const str& purpose) {
  return purpose.equals_cstring("client") || purpose.equals_cstring("server");
}

// Whether every block of the chain decodes as a certificate with a key.
bool chain_readable(const std::vector<str>& chain) {
  for (const str& der : chain) {
    const x509_info info = x509_decode(der);
    if (info.tbs.empty() || info.key_algorithm.empty()) return false;
  }
  return true;
}

void read_json_key(certificate& entry, const str& key_text) {
  const json_value key(key_text);
  entry.rsa_n = base64url_decode(key.get_string(str("n"))).trim_left_char('\0');
  entry.rsa_e = base64url_decode(key.get_string(str("e"))).trim_left_char('\0');
  entry.rsa_d = base64url_decode(key.get_string(str("d"))).trim_left_char('\0');
  entry.rsa_p = base64url_decode(key.get_string(str("p"))).trim_left_char('\0');
  entry.rsa_q = base64url_decode(key.get_string(str("q"))).trim_left_char('\0');
}

// The first block of the first key kind that has one; empty when none has.
str find_key_block(const str& key_text) {
  for (const key_labels& labels : key_block_labels) {
    const std::vector<str> blocks = pem_blocks(key_text, str(labels.begin), str(labels.end));
    if (!blocks.empty()) return blocks.front();
  }
  return str();
}

}  // namespace

certificate::certificate(const str& purpose, const str& der) {
  chain.push_back(der);
  decode(purpose);
}

certificate::certificate(const str& purpose, const std::vector<str>& chain_der, const str& key)
    : chain(chain_der) {
  decode(purpose);
  if (!key.empty()) {
    key_der = key;
    parse_private_key();
  }
}

uint64_t certificate::valid_until_ms() const { return asn1_time_to_ms(not_after); }

void certificate::decode(const str& purpose) {
  if (chain.empty()) return;
  if (is_verifying_purpose(purpose)) {
    std::vector<str> to_verify = chain;
    if (verify_certificate_chain(purpose, now_ms(), to_verify, 0, 0) != 0) return;
  }
  x509_info info = x509_decode(chain.front());
  serial = info.serial;
  issuer = info.issuer;
  subject = info.subject;
  extensions = info.extensions;
  names = std::move(info.names);
  public_modulus = info.public_modulus;
  public_exponent = info.public_exponent;
  not_before = info.not_before;
  not_after = info.not_after;
  key_algorithm = info.key_algorithm;
  curve = info.curve;
  public_point = info.public_point;
  is_ec = info.is_ec;
}

bool parse_certificate_pem(certificate& entry, const str& purpose, const str& cert_text,
                           const str& key_text) {
  entry.chain = pem_blocks(cert_text, label_begin_certificate, label_end_certificate);
  entry.decode(purpose);
  if (!chain_readable(entry.chain)) {
    // Filing or presenting such a chain would only fail later at a peer.
    log_tls(5, str("Could not read certificate"));
    return false;
  }
  if (key_text.empty()) return true;
  if (key_text.at(0) == '{') {
    read_json_key(entry, key_text);
  } else {
    const str block = find_key_block(key_text);
    if (block.empty()) {
      log_tls(5, str("Could not read private key (BEGIN/END RSA/EC PRIVATE KEY)"));
      return false;
    }
    entry.key_der = block;
    entry.parse_private_key();
  }
  bool match = entry.public_modulus == entry.rsa_n;
  // An EC key must produce the certificate's public point: a stray key would
  // only show up as failed handshakes.
  if (match && entry.is_ec)
    match = ec_private_key_matches(entry.ec_private, entry.curve, entry.public_point);
  if (!match && !cert_text.empty()) log_tls(2, str("Private and public key don't match"));
  return match;
}

std::vector<str> pem_blocks(const str& text, const str& begin_label, const str& end_label) {
  std::vector<str> blocks;
  str rest = text;
  str data;
  bool inside = false;
  while (!rest.empty()) {
    const str line = rest.pop_line().trim_set(pem_trim_set);
    if (line.empty()) continue;
    if (line.at(0) == '-') {
      const str label = line.trim_char('-').to_upper();
      if (label == begin_label) {
        inside = true;
        data.clear();
      } else if (inside && label == end_label) {
        blocks.push_back(base64_decode(data));
      }
    } else if (inside) {
      data += line;
    }
  }
  return blocks;
}
