// Private keys of certificate entries: certificate::parse_private_key (in
// private_key.cpp) reads PKCS#1 and PKCS#8 RSA keys and SEC 1 and PKCS#8 EC
// keys into the entry's key parts, and the check below ties an EC private
// key to the public point of its certificate.
//
// Pure functions; any thread may call them. The private key never reaches
// a log line.
#pragma once

#include "foundation/str.h"

// Whether the private key octets are a P-256 scalar in 1..n-1 whose
// multiple of the base point is the public point (X then Y, 64 bytes) on
// the named curve given by its OID content. Leading zero bytes of the
// scalar do not matter.
bool ec_private_key_matches(const str& private_octets, const str& curve, const str& public_point);
