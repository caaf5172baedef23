// Records of a peer fed to a server-side tls in the clear, so that the bytes
// reach the handshake layer: message framing, DTLS reassembly,
// ChangeCipherSpec, alerts and the steps behind them. Whatever the bytes,
// nothing crashes, a connection that gave up has its alert ready, and no
// buffer outgrows its limit.
//
// Byte 0: bit 0 DTLS; bits 1-7 the size of the chunks TLS input is fed in.
// Then chunks: a selector byte (content type 20 + selector % 4), a 2-byte
// length, and the chunk's bytes; each chunk is one record. DTLS records
// are numbered in order in epoch 0, one datagram each.
#include <cstdint>
#include <cstdlib>

#include "app/hooks.h"
#include "crypto/tls.h"
#include "db/settings/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 18)) return 0;
  static const bool answered = [] {
    // Answer every Client Hello, so that the server's steps run too.
    install_hooks();
    ctrl_write_registry(reg_ignore_wrong_domain, str("true"), false);
    return true;
  }();
  (void)answered;
  const bool dtls = (data[0] & 1) != 0;
  const int32_t chunk = (data[0] >> 1) + 1;
  tls server;
  if (dtls) server.start_dtls(false);
  uint64_t sequence = 0;
  size_t at = 1;
  while (at + 3 <= size) {
    const uint32_t type = 20u + data[at] % 4;
    size_t n = static_cast<size_t>(data[at + 1]) << 8 | data[at + 2];
    at += 3;
    if (n > size - at) n = size - at;
    const str content(data + at, static_cast<int32_t>(n));
    at += n;
    if (dtls) {
      str record = str::str_chars3(static_cast<char>(type), static_cast<char>(0xFE), static_cast<char>(0xFD));
      record += str::str_chars2(0, 0);
      for (int shift = 40; shift >= 0; shift -= 8) record.append_char(static_cast<char>(sequence >> shift));
      ++sequence;
      record += str::str_chars2(static_cast<char>(n >> 8), static_cast<char>(n));
      server.dtls_receive(record + content);
    } else {
      str record = str::str_chars3(static_cast<char>(type), 3, 3);
      record += str::str_chars2(static_cast<char>(n >> 8), static_cast<char>(n));
      record += content;
      for (int32_t i = 0; i < record.length(); i += chunk) server.receive(record.substr(i, chunk));
    }
    if (server.transcript.length() > tls_max_transcript) abort();
    if (server.handshake_buffer.length() > tls_max_handshake_message + 4) abort();
    if (server.dtls_handshake_buffer.length() > tls_max_handshake_message + 12) abort();
    if (server.output_queue.size() > static_cast<size_t>(dtls_max_flight_records) + 1) abort();
  }
  if (server.failed) {
    bool alert = false;
    if (dtls) {
      for (const auto& [n, record] : server.dtls_flight()) alert = alert || record.at(0) == tls_alert;
    } else {
      alert = !server.send(str()).empty();
    }
    if (!alert) abort();
  }
  return 0;
}
