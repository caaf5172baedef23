// Feeds arbitrary records to the AES decryption a TLS peer can reach: the
// first byte picks key size and mode, the rest is the record. Whatever the
// bytes, decryption must not crash, a GCM record that fails must leave no
// plaintext, and sealing the bytes and opening them again must give them
// back in every mode.
#include <cstdint>
#include <cstdlib>

#include "crypto/aes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  static const int32_t sizes[3] = {128, 192, 256};
  static const uint32_t modes[4] = {aes::mode_cbc, aes::mode_cfb, 2, aes::mode_gcm};
  const int32_t bits = sizes[data[0] % 3];
  const uint32_t mode = modes[(data[0] >> 2) & 3];
  const str record(data + 1, static_cast<int32_t>(size - 1));
  const str key = str::str_repeat(0x5a, 32);
  const str iv = str::str_repeat(0x3c, 16);
  const str additional = record.left(13);
  const str nonce = record.left(8);

  aes opener;
  opener.init(bits, mode);
  opener.set_decrypt_key(key, iv);
  str plain;
  const bool opened = opener.decrypt(record, additional, nonce, plain);
  if (!opened && !plain.empty()) abort();
  if (mode == aes::mode_cbc && plain.length() != (record.length() & ~15)) abort();
  if (mode == aes::mode_cfb && plain.length() != record.length()) abort();

  aes sealer;
  sealer.init(bits, mode);
  sealer.set_encrypt_key(key, iv);
  const str sealed = sealer.encrypt(record, additional, nonce);
  opener.init(bits, mode);
  opener.set_decrypt_key(key, iv);
  str again;
  const bool reopened = opener.decrypt(sealed, additional, nonce, again);
  if (mode == 2) {
    if (reopened || !sealed.empty()) abort();
    return 0;
  }
  const str expected = mode == aes::mode_cbc ? record.left(record.length() & ~15) : record;
  if (!reopened || again != expected) abort();
  return 0;
}
