// RTCP reception of a call leg: the sender check, SRTCP, the leg's RTCP
// addressing, and the peer's sender reports and extended reports.
//
// RTCP is taken only from an address the leg already trusts: the one its
// accepted RTP comes from, the one the peer's SDP names, or the one its
// accepted RTCP came from. Anyone else who reaches the port could otherwise
// latch the leg's RTCP (and with symmetric RTP its destination) onto
// themselves. With SRTCP the tag is checked before anything moves.
#include <cstring>

#include "foundation/clock.h"
#include "foundation/profiler.h"
#include "server/call_port/call_port.h"
#include "server/call_port/port_log.h"
#include "server/media/rtcp.h"
#include "server/media/rtp_clock.h"
#include "server/media/rtp_packet.h"
#include "server/media/srtp.h"

namespace {

const unsigned char* bytes_of(const str& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

bool same_address(const ip_endpoint& known, const ip_endpoint& source) {
  return !known.address.empty() && known.address == source.address;
}

bool trusted_sender(const call_port& leg, const ip_endpoint& source) {
  return same_address(leg.rtcp_source, source) || same_address(leg.rtp_source, source) ||
         same_address(leg.sdp_rtp_dest, source) || same_address(leg.sdp_rtcp_dest, source);
}

bool from_peer_ssrc(const call_port& leg, const unsigned char* packet, int32_t length) {
  return length >= 8 && leg.remote_ssrc.length() == 4 && std::memcmp(packet + 4, leg.remote_ssrc.data(), 4) == 0;
}

}  // namespace

bool srtcp_unprotect(srtp_context& rx, const str& packet, str& plain) {
  if (!rx.check_rtcp_tag(packet)) return false;
  const int32_t trailer = rx.rtcp_tag_length() + (rx.mki_length > 0 ? rx.mki_length : 0);
  // check_rtcp_tag made sure the header, the SSRC and the index word are there.
  const int32_t word_at = packet.length() - trailer - 4;
  const uint32_t word = read_be32(bytes_of(packet) + word_at);
  if ((word & 0x80000000u) == 0) {
    plain = packet.left(word_at);
    return true;
  }
  plain = packet.left(8) + rx.crypt_rtcp(packet.substr(8, word_at - 8), word & 0x7FFFFFFFu, packet.substr(4, 4));
  return true;
}

uint32_t ntp_middle_bits(uint64_t now_ms) {
  const uint32_t seconds = static_cast<uint32_t>(now_ms / 1000 + 2208988800u);
  const uint32_t fraction = static_cast<uint32_t>(now_ms % 1000) * 4294967u;
  return (seconds << 16) | (fraction >> 16);
}

void process_rtcp_sr(call_port& leg, const str& sr, uint64_t now_ms) {
  static const profiler entry("process_rtcp_sr");
  profiler_stack_guard in_sr(entry);
  const unsigned char* p = bytes_of(sr);
  if (sr.length() < 28) return;  // cut short: no sender information to take
  leg.rtcp_sr_time = now_ms;
  leg.rtcp_lsr = sr.substr(10, 4);
  if (port_should_log(log_cat_media, 9, leg.domain_id))
    port_log(log_cat_media, 9, leg.domain_id,
             str::format("Port %d: RTCP SR time=%d:%d timestamp=%d packets=%d octets=%d",
                         fmt_int(leg.port_index), fmt_uint64(read_be32(p + 8)), fmt_uint64(read_be32(p + 12)),
                         fmt_uint64(read_be32(p + 16)), fmt_int(static_cast<int32_t>(read_be32(p + 20))),
                         fmt_int(static_cast<int32_t>(read_be32(p + 24)))));
  if (leg.local_ssrc.length() != 4) return;
  walk_report_blocks(p, sr.length(), 28, [&](const unsigned char* block) {
    if (std::memcmp(block, leg.local_ssrc.data(), 4) != 0) return;
    const uint32_t rtt = ntp_middle_bits(now_ms) - read_be32(block + 16) - read_be32(block + 20);
    leg.rtcp_remote_jitter = static_cast<int32_t>(read_be32(block + 12));
    leg.xr_stats.add_rtt(static_cast<int32_t>(rtt));
  });
}

void call_port::on_rtcp(const str& data, const ip_endpoint& source, uint64_t time) {
  static const profiler entry("on_rtcp");
  profiler_stack_guard in_rtcp(entry);
  if (data.empty()) return;
  if (!trusted_sender(*this, source)) {
    ::pcap_add_rtp(*this, data, source, local_rtcp_endpoint, time);
    return;
  }
  str plain = data;
  if (!srtp_rx_key.empty()) {
    rekey_srtp_rx();  // keyed here when RTCP comes before the first RTP
    if (!srtcp_unprotect(srtp_rx, data, plain)) {
      ::pcap_add_rtp(*this, data, source, local_rtcp_endpoint, time);
      if (port_should_log(log_cat_media, 7, domain_id))
        port_log(log_cat_media, 7, domain_id,
                 str::format("Port %d: Discard SRTCP packet from %s with wrong MAC", fmt_int(port_index),
                             fmt_str(source.to_string())));
      return;
    }
  }
  if (local_rtp_endpoint.empty()) set_local_media_address(source.address);
  ::pcap_add_rtp(*this, plain, source, local_rtcp_endpoint, time);
  last_media_time = time;
  rtcp_source = source;
  if (symmetrical_rtp) rtcp_destination = source;
  const uint64_t now = now_ms();
  walk_rtcp_compound(bytes_of(plain), plain.length(), [&](int type, const unsigned char* packet, int32_t length) {
    if (!from_peer_ssrc(*this, packet, length)) return;
    const int32_t offset = static_cast<int32_t>(packet - bytes_of(plain));
    if (type == 200) {
      process_rtcp_sr(*this, plain.substr(offset, length), now);
    } else if (type == 207) {
      walk_xr_blocks(packet, length, [&](int block_type, const unsigned char* block, int32_t size) {
        const str text = plain.substr(static_cast<int32_t>(block - bytes_of(plain)), size);
        if (block_type == 4)
          xr_stats.on_rrtr(text, time);
        else if (block_type == 5)
          xr_stats.on_dlrr(local_ssrc, text, now);
        else if (block_type == 7)
          xr_remote_metrics = text;
      });
    }
  });
}
