// Records from a peer fed to a server-side tls, plain or keyed with one of
// the suites: whatever the bytes, nothing crashes, a connection that gives
// up has its fatal alert ready for the wire, and no application data comes
// out of a connection whose handshake has not finished.
//
// Byte 0: bits 0-1 the mode (0 TLS, 1 DTLS, 2 keyed TLS, 3 keyed DTLS),
// bits 2-7 the size of the pieces TLS input is fed in. Keyed modes take the
// suite from byte 1 and the version from byte 2. The rest is the input; in
// DTLS every 0xFF 0xFF pair ends a datagram.
#include <cstdint>
#include <cstdlib>

#include "crypto/tls.h"

namespace {

const uint16_t suites[] = {0x0004, 0x0005, 0x002F, 0x0035, 0xC013,
                           0xC014, 0xC027, 0xC02F, 0xC009, 0xC00A};

void key_server(tls& server, uint8_t suite_pick, uint8_t version_pick, bool dtls) {
  const uint16_t suite = suites[suite_pick % 10];
  static const uint32_t tls_versions[] = {tls10_version, tls11_version, tls12_version};
  static const uint32_t dtls_versions[] = {dtls10_version, dtls12_version};
  const uint32_t version = dtls ? dtls_versions[version_pick % 2] : tls_versions[version_pick % 3];
  server.dtls = dtls;
  server.version = str::str_chars2(static_cast<char>(version >> 8), static_cast<char>(version));
  server.cipher_suite = str::str_chars2(static_cast<char>(suite >> 8), static_cast<char>(suite));
  server.params.master_secret = str::str_repeat(0x4d, 48);
  server.params.client_random = str::str_repeat(0x43, 32);
  server.params.server_random = str::str_repeat(0x53, 32);
  server.perform_change_cipher_spec();
  server.read_protected = true;
  server.write_protected = true;
  server.established = (version_pick & 0x80) != 0;
}

bool alert_ready(tls& server) {
  if (server.dtls) return !server.dtls_flight().empty();
  return !server.send(str()).empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 17)) return 0;
  const int mode = data[0] & 3;
  const bool dtls = (mode & 1) != 0;
  size_t at = 1;
  tls server;
  if (mode >= 2) {
    if (size < 3) return 0;
    key_server(server, data[1], data[2], dtls);
    at = 3;
  }
  const bool established = server.established;
  str delivered;
  if (dtls) {
    // Datagrams end at each 0xFF 0xFF and at the end of the input.
    size_t start = at;
    size_t i = at;
    while (true) {
      const bool last = i >= size;
      if (last || (i + 1 < size && data[i] == 0xFF && data[i + 1] == 0xFF)) {
        const size_t end = last ? size : i;
        delivered += server.dtls_receive(str(data + start, static_cast<int32_t>(end - start)));
        if (last) break;
        i += 2;
        start = i;
        continue;
      }
      ++i;
    }
  } else {
    const size_t piece = (data[0] >> 2) + 1u;
    for (size_t i = at; i < size; i += piece) {
      const size_t n = size - i < piece ? size - i : piece;
      delivered += server.receive(str(data + i, static_cast<int32_t>(n)));
    }
  }
  if (!established && !delivered.empty()) abort();
  if (server.failed && !alert_ready(server)) abort();
  if (!server.received_bytes.empty() && dtls) abort();
  return 0;
}
