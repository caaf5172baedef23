// AES-128 in counter mode for SRTP and SRTCP (AES-CM, RFC 3711 section
// 4.1.1) and the RFC 3711 session key derivation (section 4.3, key
// derivation rate 0). This is a cipher of its own, apart from the general
// aes: its own S-box and round tables, encryption direction only, tuned for
// one short media packet per call.
//
// An aes_cm is one keyed keystream; it belongs to its call leg and is used
// only by the media side under srv_run_mutex. The tables are built by
// aes_cm_build_tables before any thread starts (building again is harmless)
// and are only read afterwards.
#pragma once

#include <cstdint>

#include "foundation/str.h"

struct aes_cm {
  // Bytes 0-13: the IV the owner writes before each packet; bytes 14-15:
  // the big-endian block counter, wrapping after 65536 blocks.
  alignas(16) uint8_t counter[16] = {};
  alignas(16) uint8_t keystream[16] = {};  // the last encrypted counter block
  uint32_t position = 0;  // keystream bytes not used yet; 0 after every aes_cm_crypt
  alignas(16) uint8_t round_keys[11][16] = {};  // bytes in state order
  str salt;  // as given to the last aes_cm_set_key
  str key;   // as given to the last aes_cm_set_key
};

// What the key derivation fills: the context, then the session keys.
struct srtp_session_keys {
  aes_cm cm;
  str session_key;       // 16 bytes
  str session_auth_key;  // 20 bytes, the HMAC-SHA1 key of the auth tag
  str session_salt;      // 16 keystream bytes; the first 14 are the salt
};

void aes_cm_build_tables();

// Keys the context: counter block from the first 16 bytes of the salt with
// bytes 14 and 15 zeroed, round keys from the first 16 bytes of the key;
// short keys and salts count as zero-padded.
void aes_cm_set_key(aes_cm& cm, const str& key, const str& salt);

// Encrypts the counter block into the keystream block and steps the counter.
void aes_cm_next_block(aes_cm& cm);

// The data XOR the keystream from the counter block as it stands; both
// directions. Unused keystream of the last block is dropped.
str aes_cm_crypt(aes_cm& cm, const str& data);

// The same in place over n bytes, without a new buffer: the media path's
// form. The AES instructions serve where the processor has them.
void aes_cm_xor(aes_cm& cm, uint8_t* data, int32_t n);
// Tests and benchmarks force the table cipher with true and go back to the
// fastest available with false. Not while other threads encrypt.
void aes_cm_force_portable(bool portable);

// Derive the session keys (labels 0, 2, 1 for SRTP; 3, 5, 4 for SRTCP)
// from the master key the context was keyed with and the master salt, then
// key the context with the session key and session salt.
void srtp_derive_keys(srtp_session_keys& keys, const str& master_salt);
void srtcp_derive_keys(srtp_session_keys& keys, const str& master_salt);
