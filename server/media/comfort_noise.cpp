#include "server/media/comfort_noise.h"

#include <cstring>
#include <vector>

#include "foundation/clock.h"
#include "foundation/profiler.h"
#include "server/call_port/call_port.h"
#include "server/media/rtp_clock.h"
#include "server/media/rtp_destination.h"
#include "server/media/rtp_packet.h"

namespace {

void capture_sent(call_port& leg, const str& packet, uint64_t time) {
  if (!leg.rtp_dest.empty()) pcap_add_rtp(leg, packet, leg.local_rtp_endpoint, leg.rtp_dest, time);
}

// The packet goes out through each way the leg sends; the capture sees the
// unprotected form.
void send_both_ways(call_port& leg, const char* bytes, int32_t length, const str* unprotected,
                    uint64_t capture_time, bool multicast) {
  const bool capturing = leg.capturing();
  if (leg.rtp_via4) {
    leg.rtp_socket4.send_bytes(bytes, length);
    if (capturing && unprotected) capture_sent(leg, *unprotected, capture_time);
  }
  if (leg.rtp_via6) {
    leg.rtp_socket6.send_bytes(bytes, length);
    if (capturing && unprotected) capture_sent(leg, *unprotected, capture_time);
  }
  if (multicast && leg.rtp_multicast) send_multicast(leg, str(bytes, length));
}

}  // namespace

void send_comfort_noise(call_port& leg) {
  static const profiler entry("send_comfort_noise");
  profiler_stack_guard in_noise(entry);
  leg.talkspurt_started = false;
  const char level = static_cast<char>(comfort_noise_level);
  send_rtp_inband_payload(leg, str(&level, 1), comfort_noise_payload_type);
  leg.talkspurt_started = false;
}

void send_rtp_passthrough(call_port& leg, const str& packet, const uint64_t& time_ns) {
  const uint64_t capture_time = leg.capturing() ? clock_ns() : 0;
  send_both_ways(leg, packet.data(), packet.length(), &packet, capture_time, false);
  leg.tx_packets += 1;
  leg.tx_octets += packet.length() - rtp_header_size;
  leg.passthrough_time = time_ns;
}

void send_rtp_passthrough(call_port& leg, const str& payload, int marker, int payload_type,
                          const uint64_t& time_ns) {
  if (payload.empty()) return;
  // One buffer for every relayed packet of the media thread: the common
  // plain case builds and sends without touching the allocator.
  static thread_local std::vector<char> buffer;
  const int32_t plain_length = rtp_header_size + payload.length();
  if (buffer.size() < static_cast<size_t>(plain_length)) buffer.resize(static_cast<size_t>(plain_length));
  auto* out = reinterpret_cast<unsigned char*>(buffer.data());
  write_rtp_header(out, marker, payload_type, static_cast<uint32_t>(leg.tx_seq),
                   static_cast<uint32_t>(leg.tx_timestamp),
                   reinterpret_cast<const unsigned char*>(leg.local_ssrc.data()));
  std::memcpy(out + rtp_header_size, payload.data(), static_cast<size_t>(payload.length()));
  const bool capturing = leg.capturing();
  const uint64_t capture_time = capturing ? clock_ns() : 0;
  str unprotected;
  if (capturing) unprotected = str(buffer.data(), plain_length);
  int32_t sent_length = plain_length;
  if (!leg.srtp_tx_key.empty()) {
    str packet(buffer.data(), rtp_header_size);
    packet += leg.srtp_tx.protect_rtp(payload, static_cast<uint32_t>(leg.tx_seq));
    packet += leg.srtp_tx.rtp_tag(packet);
    sent_length = packet.length();
    send_both_ways(leg, packet.data(), sent_length, capturing ? &unprotected : nullptr, capture_time,
                   true);
  } else {
    send_both_ways(leg, buffer.data(), plain_length, capturing ? &unprotected : nullptr,
                   capture_time, true);
  }
  leg.tx_packets += 1;
  leg.tx_octets += sent_length - rtp_header_size;
  leg.tx_seq += 1;
  leg.tx_timestamp = static_cast<int32_t>(static_cast<uint32_t>(leg.tx_timestamp) +
                                          static_cast<uint32_t>(leg.packet_size) * 8u);
  leg.passthrough_time = time_ns;
}

void send_rtp_keep_alive(call_port& leg) {
  static const char zeros[4] = {0, 0, 0, 0};
  const str packet(zeros, 4);
  const uint64_t capture_time = leg.capturing() ? clock_ns() : 0;
  send_both_ways(leg, zeros, 4, &packet, capture_time, true);
  leg.tx_packets += 1;
  leg.tx_octets += 4;
}
