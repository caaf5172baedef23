// Certificate chain verification on chains a TLS peer could send: no crash
// or hang, the verdict is 0 or -1, the chain grows by at most the one
// certificate the CA store holds, and the root search and self-signature
// test cope with the same bytes.
//
// Input: pieces of two length bytes (big-endian) and that many bytes. The
// last piece is trusted: filed under "server" with its own common names and
// held in the CA store; the pieces before it are the chain, at most ten.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "crypto/cert_store.h"
#include "crypto/chain_verify.h"
#include "crypto/x509.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 20000) return 0;
  std::vector<str> pieces;
  size_t at = 0;
  while (at + 2 <= size && pieces.size() < 11) {
    const size_t length = (static_cast<size_t>(data[at]) << 8) | data[at + 1];
    at += 2;
    const size_t take = length < size - at ? length : size - at;
    pieces.emplace_back(data + at, static_cast<int32_t>(take));
    at += take;
  }
  if (pieces.size() < 2) return 0;
  const str trusted = pieces.back();
  pieces.pop_back();

  certificate_store.clear();
  ca_store.clear();
  const str name = dn_common_names(x509_decode(trusted).subject);
  certificate_store[certificate_key(str("server"), name)] = certificate(str("default"), trusted);
  ca_store[name.to_lower()] = trusted;

  std::vector<str> chain = pieces;
  const int32_t verdict = verify_certificate_chain(str("server"), 1700000000000ULL, chain, 0, 0);
  if (verdict != 0 && verdict != -1) abort();
  if (chain.size() > pieces.size() + 1) abort();
  // With the clock unset only signatures and issuers count.
  chain = pieces;
  verify_certificate_chain(str("client"), 1000, chain, 0, 0);

  str root;
  certificate_chain_root(pieces, root);
  for (const str& piece : pieces) is_self_signed(piece);
  certificate_store.clear();
  ca_store.clear();
  return 0;
}
