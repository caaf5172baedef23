// General AES cipher (FIPS 197) with the modes the system needs: CBC (mode
// 0) and CFB with 128-bit feedback (mode 1) from NIST SP 800-38A, and GCM
// (mode 3, NIST SP 800-38D) with a 4-byte fixed IV, an 8-byte explicit nonce
// per message and the 16-byte tag appended. TLS records use modes 0 and 3,
// the table database's encrypted cells mode 1 with 128-bit keys.
//
// One object holds one key and one mode; it belongs to its owner (a TLS
// connection's read or write side, the table database's cell cipher) and is
// used by one thread at a time. In modes 0 and 1 the chaining value runs on
// from call to call, so one object must see one direction's messages in
// order. The round tables shared by all objects are built once, on the first
// construction, and only read afterwards; any thread may construct an aes.
//
// Calling order: construct (or reuse), init, one of the key setters, then any
// number of encrypt or decrypt calls of that direction.
#pragma once

#include <cstdint>

#include "foundation/str.h"

class aes {
 public:
  // Mode numbers; 2 is not assigned.
  static constexpr uint32_t mode_cbc = 0;
  static constexpr uint32_t mode_cfb = 1;
  static constexpr uint32_t mode_gcm = 3;

  uint32_t mode = 0;
  // Multiples 0..15 of the GCM hash subkey H for the 4-bit GHASH method, each
  // as high and low 64-bit halves; filled only when a key is set in mode 3.
  uint64_t ghash_table[16][2] = {};
  int32_t block_words = 0;  // 4, or 0 after an invalid key size
  int32_t key_words = 0;    // 4, 6 or 8; 0 after an invalid key size
  int32_t rounds = 0;       // 10, 12 or 14; 0 after an invalid key size
  // Schedule words, the first schedule byte in the low-order bits; after
  // set_decrypt_key in mode 0 the equivalent inverse cipher's schedule.
  uint32_t round_keys[120] = {};
  // Modes 0 and 1: the IV, then the last whole ciphertext block. Mode 3:
  // the 4-byte fixed IV in the first bytes, kept for the life of the key.
  uint8_t chaining_value[16] = {};

  aes();  // 128-bit keys, mode 0

  // Sets key size (128, 192 or 256 bits) and mode; any other size leaves
  // block_words, key_words and rounds at 0 and the object unusable until
  // the next init. Round keys and chaining value are left alone.
  void init(int32_t key_bits, uint32_t mode_number);

  // Expand the first key_words * 4 bytes of the key (a shorter key counts
  // as zero-padded) and take the first 16 bytes of the IV (4 in mode 3) as
  // chaining value. In mode 3 also derives H and its GHASH table.
  void set_encrypt_key(const str& key, const str& iv);
  // As set_encrypt_key; in mode 0 the schedule is then turned into the
  // equivalent inverse cipher's. Modes 1 and 3 decrypt with the forward
  // cipher.
  void set_decrypt_key(const str& key, const str& iv);

  // Modes 0 and 1: additional and nonce are ignored. Mode 0 encrypts whole
  // blocks only (a short tail is dropped; the caller pads); mode 1 returns as
  // many bytes as it is given. Mode 3: ciphertext followed by the 16-byte tag
  // over additional data and ciphertext, with the 8-byte nonce after the
  // fixed IV in the counter block. Empty for an unassigned mode or an
  // unusable key size.
  str encrypt(const str& data, const str& additional, const str& nonce);

  // Writes the plaintext to `out` and returns true; returns false with
  // `out` empty when a GCM tag does not match, mode-3 data is shorter than a
  // tag, the mode is unassigned or the key size unusable. A true result with
  // an empty `out` is an authentic empty plaintext. Mode 0 decrypts whole
  // blocks only and leaves the padding in place.
  [[nodiscard]] bool decrypt(const str& data, const str& additional, const str& nonce, str& out);

 private:
  bool decrypt_into(const str& data, const str& additional, const str& nonce, str& out);
};

// GCM's hash uses carry-less multiplication where the CPU has it, otherwise
// the 4-bit table method. Tests call this (before any thread runs) to run
// the table method on such CPUs too.
void aes_use_portable_ghash(bool portable);
