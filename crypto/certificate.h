// certificate: one X.509 certificate held by value with the chain sent along
// with it and, where the system holds it, its private key; and the reading
// of PEM text (RFC 7468) into such an entry.
//
// Entries are plain values: the certificate store, the built-in defaults and
// every TLS connection hold independent copies, and copying an entry copies
// every field. The descriptive fields (serial to is_ec) always describe the
// first certificate of the chain, or are all empty. Every str is a byte
// string: DER content bytes, and key parts big-endian without leading zero
// bytes. Filling and reading an entry happens on the calling thread; the
// entry carries no lock. Purposes "client" and "server" verify the chain
// against the trusted certificates of the store, which is control-side
// state (ctrl_run_mutex held once the threads run).
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/str.h"

class certificate {
 public:
  std::vector<str> chain;  // DER certificates, this entry's own first
  str serial;              // serialNumber content as encoded
  str issuer;              // content of the issuer Name
  str subject;             // content of the subject Name
  str extensions;          // the Extensions SEQUENCE element
  std::vector<str> names;  // host names the certificate is for
  str public_modulus;      // RSA; empty for EC
  str public_exponent;
  str not_before;          // UTCTime or GeneralizedTime text, unchanged
  str not_after;
  str key_algorithm;       // OID content
  str curve;               // named-curve OID content; empty for RSA
  str public_point;        // EC: X then Y (64 bytes for P-256)
  bool is_ec = false;
  str key_der;             // private key DER; the inner key after a PKCS#8 wrapper
  str ec_private;          // EC private key octets (32 for P-256)
  str rsa_n;
  str rsa_e;
  str rsa_d;
  str rsa_p;
  str rsa_q;

  certificate() = default;
  // One DER certificate, described for the purpose.
  certificate(const str& purpose, const str& der);
  // A chain and, when key_der is not empty, its private key.
  certificate(const str& purpose, const std::vector<str>& chain, const str& key_der);

  str name() const { return subject; }
  std::vector<str> get_names() const { return names; }
  str get_issuer() const { return issuer; }
  // not_after in ms since 1970 (asn1_time_to_ms).
  uint64_t valid_until_ms() const;

  // Fills the descriptive fields from the first certificate of the chain.
  // With the purpose "client" or "server" the chain must verify first;
  // otherwise the fields stay as they were.
  void decode(const str& purpose);
  // Reads key_der into ec_private or the five RSA parts; PKCS#1, PKCS#8
  // (RSA and EC) and SEC 1 keys. Logs what it cannot read.
  void parse_private_key();
};

// Fills a newly constructed entry from PEM text: the certificate blocks of
// cert_text become the chain; key_text holds a PEM private key (PKCS#1 RSA,
// PKCS#8, SEC 1 EC, found in that order of preference) or a JSON object of
// base64url RSA parts "n", "e", "d", "p", "q". False, with a log line, when
// a certificate block is not a certificate, no key block is found, or the
// key does not belong to the certificate. Empty key text: no key check.
bool parse_certificate_pem(certificate& entry, const str& purpose, const str& cert_text,
                           const str& key_text);

// The base64-decoded content of every block between the label lines
// begin_label and end_label (given upper-case without dashes), in order.
std::vector<str> pem_blocks(const str& text, const str& begin_label, const str& end_label);
