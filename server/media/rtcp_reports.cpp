// The RTCP a call leg sends: the compound report (SR with one report block,
// SDES with CNAME and TOOL, RTCP-XR) 100 ms after sending starts and then
// every 5 seconds, and one BYE per period of sending when the leg ends.
//
// The report block follows RFC 3550 A.3 and A.8: the loss fraction of the
// interval since the previous report, the cumulative loss from the sequence
// numbers, and the jitter in the stream's time-stamp units.
#include <cstring>

#include "foundation/clock.h"
#include "foundation/profiler.h"
#include "server/call_port/call_port.h"
#include "server/call_port/signalling.h"
#include "server/media/rtcp.h"
#include "server/media/rtp_clock.h"
#include "server/media/rtp_packet.h"
#include "server/media/srtp.h"

namespace {

constexpr int32_t sdes_item_limit = 255;  // one length byte

// The item's text without the NUL bytes a name may end in, at most 255 bytes.
str sdes_text(const str& text) {
  int32_t n = text.length();
  while (n > 0 && text.at(n - 1) == '\0') n -= 1;
  return text.left(n < sdes_item_limit ? n : sdes_item_limit);
}

void append_be32(str& out, uint32_t value) {
  unsigned char b[4];
  write_be32(b, value);
  out.append_bytes(b, 4);
}

void append_ssrc(str& out, const str& ssrc) {
  if (ssrc.length() == 4)
    out += ssrc;
  else
    out.append_bytes("\0\0\0\0", 4);
}

}  // namespace

str rtcp_sender_report(call_port& leg, uint64_t now_ms) {
  str sr;
  sr.reserve(52);
  sr.append_bytes("\x81\xC8\0\0", 4);
  append_ssrc(sr, leg.local_ssrc);
  append_be32(sr, static_cast<uint32_t>(now_ms / 1000 + 2208988800u));
  append_be32(sr, static_cast<uint32_t>(now_ms % 1000) * 4294967u);
  append_be32(sr, static_cast<uint32_t>(leg.tx_timestamp));
  append_be32(sr, static_cast<uint32_t>(leg.tx_packets));
  append_be32(sr, static_cast<uint32_t>(leg.tx_octets));
  append_ssrc(sr, leg.remote_ssrc);
  rtcp_reception& rx = leg.rtcp_rx;
  const uint32_t lost = static_cast<uint32_t>(rx.cumulative_lost()) & 0xFFFFFFu;
  append_be32(sr, (uint32_t{rx.take_fraction_lost()} << 24) | lost);
  append_be32(sr, rx.started ? rx.extended_max() : 0);
  append_be32(sr, rx.jitter_units());
  if (leg.rtcp_lsr.length() == 4) {
    sr += leg.rtcp_lsr;
    const uint64_t held = now_ms > leg.rtcp_sr_time ? now_ms - leg.rtcp_sr_time : 0;  // the wall clock may step back
    append_be32(sr, static_cast<uint32_t>(held * 65536 / 1000));
  } else {
    sr.append_bytes("\0\0\0\0\0\0\0\0", 8);
  }
  return sr;
}

str rtcp_sdes(const str& ssrc, const str& cname, const str& tool) {
  const str name = sdes_text(cname);
  const str agent = sdes_text(tool);
  str sdes;
  sdes.reserve(16 + name.length() + agent.length());
  sdes.append_bytes("\x81\xCA\0\0", 4);
  append_ssrc(sdes, ssrc);
  sdes.append_char(1);
  sdes.append_char(static_cast<char>(name.length()));
  sdes += name;
  sdes.append_char(6);
  sdes.append_char(static_cast<char>(agent.length()));
  sdes += agent;
  sdes.append_char(0);
  while (sdes.length() % 4 != 0) sdes.append_char(0);
  return sdes;
}

str rtcp_bye(const str& ssrc, const str& reason) {
  const str text = reason.left(reason.length() < sdes_item_limit ? reason.length() : sdes_item_limit);
  str bye;
  bye.append_bytes("\x81\xCB\0\0", 4);
  append_ssrc(bye, ssrc);
  bye.append_char(static_cast<char>(text.length()));
  bye += text;
  while (bye.length() % 4 != 0) bye.append_char(0);
  return bye;
}

str get_rtcp_packet(const str& packet) {
  static const profiler entry("get_rtcp_packet");
  profiler_stack_guard in_get(entry);
  const int32_t n = packet.length();
  if (n == 0) return str();
  str out;
  out.reserve(n + 4);
  out += packet;
  const int32_t pad = n % 4 == 0 ? 0 : 4 - n % 4;
  for (int32_t i = 1; i <= pad; i++) out.append_char(i == pad ? static_cast<char>(pad) : '\0');
  unsigned char* bytes = reinterpret_cast<unsigned char*>(out.writable_data());
  if (pad > 0) bytes[0] |= 0x20;
  if (n >= 4) write_be16(bytes + 2, static_cast<uint32_t>((n + 3) / 4 - 1));
  return out;
}

void send_rtcp_packet(call_port& leg, const str& packet) {
  static const profiler entry("send_rtcp_packet");
  profiler_stack_guard in_send(entry);
  if (packet.length() < 8) return;
  str wire = packet;
  if (!leg.srtp_tx_key.empty()) {
    leg.rekey_srtp_tx();
    const uint32_t index = static_cast<uint32_t>(leg.srtcp_tx_index) & 0x7FFFFFFFu;
    leg.srtcp_tx_index = static_cast<int32_t>((index + 1) & 0x7FFFFFFFu);
    wire = packet.left(8) + leg.srtp_tx.protect_rtcp(packet.substr_from(8), index);
    append_be32(wire, 0x80000000u | index);
    leg.srtp_tx.add_rtcp_tag(wire);
  }
  udp_socket* socket = nullptr;
  if (leg.rtcp_destination.address.length() == 4)
    socket = &leg.rtcp_socket4;
  else if (leg.rtcp_destination.address.length() == 16)
    socket = &leg.rtcp_socket6;
  if (socket == nullptr || leg.rtcp_destination.empty()) return;
  socket->set_destination(leg.rtcp_destination);
  socket->send(wire);
  if (!leg.local_rtcp_endpoint.empty())
    pcap_add_rtp(leg, packet, leg.local_rtcp_endpoint, leg.rtcp_destination);
}

void send_rtcp_sr(call_port& leg) {
  static const profiler entry("send_rtcp_sr");
  profiler_stack_guard in_sr(entry);
  if (!leg.t38_dest.empty() || !leg.other_media.empty() || leg.local_ssrc.length() != 4 ||
      leg.remote_ssrc.length() != 4) {
    leg.xr_stats.received.clear();  // no report takes them: they would only pile up
    return;
  }
  const uint64_t now = now_ms();
  const uint64_t mono = clock_ns();
  const str sr = rtcp_sender_report(leg, now);
  const str sdes = rtcp_sdes(leg.local_ssrc, leg.rtcp_cname, user_agent_value());
  leg.xr_stats.compute_voip_metrics(leg.remote_ssrc, leg.tx_codec, leg.packet_size);
  leg.xr_stats.compute_stat_summary(leg.remote_ssrc);
  const str xr = leg.xr_stats.build_packet(leg.remote_ssrc, leg.local_ssrc, mono);
  send_rtcp_packet(leg, get_rtcp_packet(sr) + get_rtcp_packet(sdes) + get_rtcp_packet(xr));
  leg.xr_local_metrics = leg.xr_stats.voip_metrics_block;
}

void call_port::send_rtcp_bye(const str& reason) {
  static const profiler entry("send_rtcp_bye");
  profiler_stack_guard in_bye(entry);
  if (!rtcp_bye_pending) return;
  rtcp_bye_pending = false;
  send_rtcp_packet(*this, get_rtcp_packet(rtcp_bye(local_ssrc, reason)));
}
