// RTCP of a call leg on arbitrary bytes: the compound, XR and report-block
// walks hand out only bytes inside the datagram and cover it in order; the
// SRTCP trailer check never takes a forged packet and a packet we protect
// comes back whole; the leg's receive path takes any datagram, plain or as
// SRTCP, without reading past it. The same bytes as XR blocks, as an
// a=rtcp-xr value and as received sequence numbers give reports whose
// blocks walk back to exactly the packet.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "server/call_port/call_port.h"
#include "server/codecs/codec_registry.h"
#include "server/codecs/rtcp_xr.h"
#include "server/media/rtcp.h"
#include "server/media/srtp.h"

namespace {

const unsigned char key[30] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                               16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30};

void inside(const unsigned char* base, int32_t length, const unsigned char* p, int32_t n) {
  if (n < 0 || p < base || p + n > base + length) abort();
}

call_port& leg_for(bool srtcp) {
  static call_port legs[2];
  call_port& leg = legs[srtcp ? 1 : 0];
  if (leg.port_index < 0) {
    leg.port_index = srtcp ? 1 : 0;
    leg.remote_ssrc = str("\x81\xC8\x00\x0C", 4);
    leg.local_ssrc = str("\x01\x02\x03\x04", 4);
    leg.rtp_source = ip_endpoint(str("\x7F\x00\x00\x01", 4), 4000);
    leg.rtcp_destination = ip_endpoint(str("\x7F\x00\x00\x01", 4), 4001);
    if (srtcp) leg.srtp_rx_key = str(key, 30);
  }
  return leg;
}

// XR: the input's first half is the a=rtcp-xr value and peer blocks, the
// rest 4-byte sequence steps of received packets. The packet built must be
// one well-formed XR whose blocks cover it.
void check_xr(const str& input) {
  rtcp_xr xr;
  const int32_t half = input.length() / 2;
  xr.parse_sdp(input.left(half));
  if (!xr.enabled) xr.parse_sdp(str("pkt-loss-rle=200 pkt-dup-rle=100 pkt-rcpt-times=120 stat-summary voip-metrics"));
  const unsigned char* b = reinterpret_cast<const unsigned char*>(input.data());
  walk_xr_blocks(b, half, [&](int type, const unsigned char* block, int32_t n) {
    const str text(block, n);
    if (type == 4) xr.on_rrtr(text, 5000000000ull);
    if (type == 5) xr.on_dlrr(str("\x01\x02\x03\x04", 4), text, 1000000);
  });
  uint32_t seq = 1000;
  for (int32_t i = half; i + 4 <= input.length(); i += 4) {
    seq += (uint32_t{b[i]} << 8 | b[i + 1]) % 40;  // steps of 0: duplicates
    if (b[i + 2] & 1) seq += uint32_t{b[i + 3]} << 20;  // a jump
    xr.add_packet(seq, seq * 160, seq * 160 + b[i + 2]);
    xr.add_jitter_sample(seq * 160, seq * 160 + b[i + 3]);
  }
  const bool had_packets = !xr.received.empty();
  xr.compute_voip_metrics(str("\xAA\xBB\xCC\xDD", 4), codec_id_pcmu, 20);
  xr.compute_stat_summary(str("\xAA\xBB\xCC\xDD", 4));
  const str packet = xr.build_packet(str("\xAA\xBB\xCC\xDD", 4), str("\x01\x02\x03\x04", 4), 6000000000ull);
  if (!xr.received.empty() || packet.empty() != !had_packets) abort();
  if (packet.empty()) return;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(packet.data());
  if (packet.length() % 4 != 0 || p[0] != 0x80 || p[1] != 207) abort();
  if ((p[2] << 8 | p[3]) != packet.length() / 4 - 1) abort();
  int32_t covered = 8;
  walk_xr_blocks(p, packet.length(), [&](int type, const unsigned char* block, int32_t n) {
    if (block != p + covered || type < 1 || type > 7 || type == 4) abort();
    if ((type == 1 && n >= xr.loss_rle_max) || (type == 2 && n >= xr.dup_rle_max) ||
        (type == 3 && n >= xr.rcpt_times_max))
      abort();
    covered += n;
  });
  if (covered != packet.length()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const int32_t length = static_cast<int32_t>(size);
  const str packet(data, length);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(packet.data());

  int32_t covered = 0;
  walk_rtcp_compound(bytes, length, [&](int, const unsigned char* p, int32_t n) {
    inside(bytes, length, p, n);
    if (p != bytes + covered) abort();  // one after the other from the start
    covered += n;
    walk_xr_blocks(p, n, [&](int, const unsigned char* b, int32_t m) { inside(p, n, b, m); });
    walk_report_blocks(p, n, 28, [&](const unsigned char* b) { inside(p, n, b, 24); });
  });

  static srtp_context rx, tx;
  static bool keyed = false;
  if (!keyed) {
    rx.init(str(key, 16), str(key + 16, 14), str("\0\0\0\0", 4));
    tx.init(str(key, 16), str(key + 16, 14), str("\x01\x02\x03\x04", 4));
    keyed = true;
  }
  str plain;
  if (srtcp_unprotect(rx, packet, plain) && length > 0) abort();  // no forger guesses an 80-bit tag
  if (length >= 8) {
    const uint32_t index = length * 7919u & 0x7FFFFFFFu;
    // As a peer protects its own packet: under the SSRC the packet names.
    str wire = packet.left(8) + tx.crypt_rtcp(packet.substr_from(8), index, packet.substr(4, 4));
    unsigned char word[4] = {static_cast<unsigned char>(0x80 | (index >> 24)), static_cast<unsigned char>(index >> 16),
                             static_cast<unsigned char>(index >> 8), static_cast<unsigned char>(index)};
    wire.append_bytes(word, 4);
    tx.add_rtcp_tag(wire);
    if (!srtcp_unprotect(rx, wire, plain) || !(plain == packet)) abort();
    leg_for(true).on_rtcp(wire, leg_for(true).rtp_source, 1);
  }
  leg_for(false).on_rtcp(packet, leg_for(false).rtp_source, 1);
  leg_for(true).on_rtcp(packet, leg_for(true).rtp_source, 1);
  check_xr(packet);
  return 0;
}
