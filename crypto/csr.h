// Certificate signing requests (PKCS #10, RFC 2986) for the scripts: the
// ACME client asks for a request over a key it holds and sends it to its
// certificate authority.
//
// The request is built from a certificate entry's private key (RSA, or
// P-256), a list of host names and the subject fields the script gives;
// fields it leaves out take the installation's defaults below. Pure
// functions on the caller's values; any thread may call them.
#pragma once

#include <map>
#include <vector>

#include "foundation/str.h"

class certificate;

// Subject fields of a request whose caller names no value of its own.
extern const char* const csr_default_country;       // C
extern const char* const csr_default_state;         // ST
extern const char* const csr_default_locality;      // L
extern const char* const csr_default_organization;  // O
extern const char* const csr_default_email;         // emailAddress

// The DER of a request signed with the entry's key: sha256WithRSAEncryption
// with the RSA parts (rsa_n, rsa_e, rsa_d, rsa_p, rsa_q), or, for an entry
// without them, ecdsa-with-SHA256 with its P-256 ec_private. The first name
// is the common name, and every name goes into the subjectAltName extension
// in order. subject may hold "C", "ST", "L", "O" and "emailAddress". Empty
// when names is empty, and (logged) for an EC scalar outside 1..n-1. An
// entry without any key gives a request that no authority accepts: its
// key and signature are empty.
str generate_csr(const certificate& entry, const std::vector<str>& names,
                 const std::map<str, str>& subject);

// The map's value for the key, or the fallback when the key is absent.
str map_get_or(const std::map<str, str>& map, const str& key, const str& fallback);
