// HMAC keeps the two padded-key states so that P_hash, which runs many HMACs
// under one secret, hashes the pads only once.
#include "crypto/hmac.h"

#include <cstring>

#include "crypto/digest.h"
#include "foundation/str.h"

namespace {

const uint8_t* bytes_of(const str& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

struct md5_hash {
  using context = md5_context;
  static constexpr int size = 16;
  static void init(context& c) { md5_init(c); }
  static void update(context& c, const uint8_t* p, int32_t n) { md5_update(c, p, static_cast<uint32_t>(n)); }
  static void final(context& c, uint8_t* out) { md5_final(c, out); }
};

struct sha1_hash {
  using context = sha1_context;
  static constexpr int size = 20;
  static void init(context& c) { sha1_init(c); }
  static void update(context& c, const uint8_t* p, int32_t n) { sha1_update(c, p, static_cast<uint32_t>(n)); }
  static void final(context& c, uint8_t* out) { sha1_final(c, out); }
};

struct sha256_hash {
  using context = sha256_context;
  static constexpr int size = 32;
  static void init(context& c) { sha256_init(c); }
  static void update(context& c, const uint8_t* p, int32_t n) { sha256_update(c, p, n); }
  static void final(context& c, uint8_t* out) { sha256_final(c, out); }
};

// The inner and outer states after the padded key, ready for a message.
template <typename H>
struct hmac_keyed {
  typename H::context inner;
  typename H::context outer;

  explicit hmac_keyed(const str& key) {
    uint8_t k[64] = {};
    if (key.length() > 64) {
      typename H::context c;
      H::init(c);
      H::update(c, bytes_of(key), key.length());
      H::final(c, k);
    } else if (!key.empty()) {
      memcpy(k, key.data(), static_cast<size_t>(key.length()));
    }
    uint8_t pad[64];
    for (int i = 0; i < 64; ++i) pad[i] = k[i] ^ 0x36;
    H::init(inner);
    H::update(inner, pad, 64);
    for (int i = 0; i < 64; ++i) pad[i] = k[i] ^ 0x5c;
    H::init(outer);
    H::update(outer, pad, 64);
    memset(k, 0, sizeof k);
    memset(pad, 0, sizeof pad);
  }

  // HMAC of the message a followed by b.
  void mac(const uint8_t* a, int32_t an, const uint8_t* b, int32_t bn, uint8_t* out) const {
    typename H::context c = inner;
    H::update(c, a, an);
    H::update(c, b, bn);
    uint8_t digest[H::size];
    H::final(c, digest);
    c = outer;
    H::update(c, digest, H::size);
    H::final(c, out);
  }
};

template <typename H>
str hmac(const str& key, const str& message) {
  hmac_keyed<H> keyed(key);
  uint8_t out[H::size];
  keyed.mac(bytes_of(message), message.length(), nullptr, 0, out);
  return str(out, H::size);
}

template <typename H>
str p_hash(const str& secret, const str& seed, uint32_t length) {
  if (length == 0) return str();
  hmac_keyed<H> keyed(secret);
  const uint32_t rounds = (length + H::size - 1) / H::size;
  str out;
  out.construct(nullptr, static_cast<int32_t>(rounds * H::size));
  uint8_t* w = reinterpret_cast<uint8_t*>(out.writable_data());
  const uint8_t* s = bytes_of(seed);
  const int32_t sn = seed.length();
  uint8_t a[H::size];
  keyed.mac(s, sn, nullptr, 0, a);
  for (uint32_t r = 0; r < rounds; ++r) {
    keyed.mac(a, H::size, s, sn, w + r * H::size);
    if (r + 1 < rounds) keyed.mac(a, H::size, nullptr, 0, a);
  }
  return out;
}

const uint8_t colon = ':';

}  // namespace

str hmac_md5(const str& key, const str& message) { return hmac<md5_hash>(key, message); }
str hmac_sha1(const str& key, const str& message) { return hmac<sha1_hash>(key, message); }
str hmac_sha256(const str& key, const str& message) { return hmac<sha256_hash>(key, message); }

str p_md5(const str& secret, const str& seed, uint32_t length) { return p_hash<md5_hash>(secret, seed, length); }
str p_sha1(const str& secret, const str& seed, uint32_t length) { return p_hash<sha1_hash>(secret, seed, length); }
str p_sha256(const str& secret, const str& seed, uint32_t length) {
  return p_hash<sha256_hash>(secret, seed, length);
}

str digest_response(const str& nonce, const str& user, const str& realm, const str& password,
                    const str& method, const str& uri, const str& qop, const str& nc,
                    const str& cnonce) {
  md5_context c;
  md5_init(c);
  md5_update(c, user);
  md5_update(c, &colon, 1);
  md5_update(c, realm);
  md5_update(c, &colon, 1);
  md5_update(c, password);
  str ha1 = md5_final_hex(c);

  md5_init(c);
  md5_update(c, method);
  md5_update(c, &colon, 1);
  md5_update(c, uri);
  str ha2 = md5_final_hex(c);

  md5_init(c);
  md5_update(c, ha1);
  md5_update(c, &colon, 1);
  md5_update(c, nonce);
  md5_update(c, &colon, 1);
  if (!qop.empty()) {
    md5_update(c, nc);
    md5_update(c, &colon, 1);
    md5_update(c, cnonce);
    md5_update(c, &colon, 1);
    md5_update(c, qop);
    md5_update(c, &colon, 1);
  }
  md5_update(c, ha2);
  return md5_final_hex(c);
}
