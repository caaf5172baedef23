// RC4 (ARC4) stream cipher for the TLS RC4 suites, NTLM and the scripting
// bridge's "rc4" cipher object. Encryption and decryption are the same
// operation.
//
// Ownership and threads: an rc4_state is a plain value owned by its user (a
// TLS connection holds one per direction) and used by one thread at a time;
// it carries the keystream position from one call to the next.
#pragma once

#include <cstdint>

class str;

struct rc4_state {
  uint32_t i;
  uint32_t j;
  uint32_t S[256];  // a permutation of 0..255 once a key is set
  rc4_state() : i(0), j(0) {}
};

// Key schedule; restarts the keystream. An empty key acts as the key 0.
void rc4_set_key(rc4_state& state, const str& key);
// The data XOR the next keystream bytes; same length as data.
str rc4_crypt(rc4_state& state, const str& data);
