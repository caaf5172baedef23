// X.509 certificates (RFC 5280) taken apart: the fields a certificate entry
// describes itself with, its RSA or P-256 public key, the host names it is
// for, and the signed part, algorithm and signature that chain verification
// checks; readers that render a distinguished name as text; and the time
// texts of the validity period in milliseconds.
//
// The decoder checks nothing: fields it cannot find read as empty, and a
// text that is not a certificate decodes to an x509_info with every field
// empty. Byte values (serial, names, OIDs, key parts) are the DER content
// bytes as they stand.
//
// Pure functions; an x509_info is a plain value owned by its caller. Any
// thread may call them.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/str.h"

struct x509_info {
  bool is_ec = false;       // key_algorithm is id-ecPublicKey
  str issuer;               // content of the issuer Name
  str subject;              // content of the subject Name
  str extensions;           // content of [3]: the Extensions SEQUENCE element
  str key_algorithm;        // OID content of the public-key algorithm
  str public_modulus;       // RSA, leading zero bytes removed
  str public_exponent;      // RSA, leading zero bytes removed
  str public_point;         // EC: X then Y, the point-format byte removed
  str tbs;                  // the whole tbsCertificate element: what the signature covers
  str serial;               // INTEGER content as encoded
  str not_before;           // UTCTime or GeneralizedTime text
  str not_after;
  str curve;                // OID content of the named curve; empty for RSA
  str signature_algorithm;  // content of the outer signatureAlgorithm SEQUENCE
  str signature;            // BIT STRING content, leading zero bytes removed
  std::vector<str> names;   // certificate_names of subject and extensions
};

x509_info x509_decode(const str& der);

// The commonName values of the subject (or else its last
// organizationalUnitName), then every subjectAltName entry: names as text,
// IP addresses as their 4 or 16 raw bytes, directory names as DER content.
std::vector<str> certificate_names(const str& subject, const str& extensions);

// Every commonName and organizationalUnitName of a Name, joined with "#".
str dn_common_names(const str& name);
// The last PrintableString commonName, else the last UTF8String commonName
// or organizationalUnitName; empty when there is none.
str dn_display_name(const str& name);
// The first of the certificate's names, "???" when it has none.
str certificate_first_name(const str& der);

// A UTCTime (YYMMDDhhmmssZ, years from 1970 to 2069) or GeneralizedTime
// (YYYYMMDDhhmmssZ, any year from 1970) as milliseconds since 1970 UTC; 0
// for a text that is no such time or lies before 1970.
uint64_t asn1_time_to_ms(const str& text);
