#include "server/media/rtp_destination.h"

#include "bus/setting_numbers.h"
#include "foundation/net_info.h"
#include "foundation/profiler.h"
#include "foundation/run_mutexes.h"
#include "foundation/str_util.h"
#include "server/call_port/call_port.h"
#include "server/codecs/codec_state.h"
#include "server/call_port/port_log.h"
#include "server/core/server_settings.h"

std::list<udp_socket> multicast_sockets4;
std::list<udp_socket> multicast_sockets6;

namespace {

bool all_zero(const str& address) {
  for (int32_t i = 0; i < address.length(); ++i)
    if (address.at(i) != 0) return false;
  return true;
}

void log_destination(const call_port& leg) {
  if (!port_should_log(log_cat_media, 6, leg.domain_id)) return;
  const str where = leg.rtp_dest.to_string();
  if (leg.tx_codec < 0)
    port_log(log_cat_media, 6, leg.domain_id,
              str::format("Port %d: Sending RTP to %s, codec not set yet", fmt_int(leg.port_index),
                          fmt_str(where)));
  else
    port_log(log_cat_media, 6, leg.domain_id,
              str::format("Port %d: Sending RTP to %s, codec %s", fmt_int(leg.port_index),
                          fmt_str(where), fmt_str(codec_rtpmap_name(leg.tx_codec))));
}

}  // namespace

bool is_usable_endpoint(const ip_endpoint& endpoint) {
  return endpoint.port != 0 && !endpoint.address.empty() && !all_zero(endpoint.address);
}

ip_endpoint call_port::local_media_endpoint() const {
  if (!local_rtp_endpoint.empty()) return local_rtp_endpoint;
  return rtp_socket6.is_open() && !rtp_socket4.is_open() ? rtp_socket6.local_endpoint()
                                                         : rtp_socket4.local_endpoint();
}

bool call_port::announce_rtp() {
  const ip_endpoint* candidate = nullptr;
  if (symmetrical_rtp && is_usable_endpoint(rtp_source))
    candidate = &rtp_source;
  else if (is_usable_endpoint(sdp_rtp_dest))
    candidate = &sdp_rtp_dest;
  if (candidate == nullptr) return false;
  if (*candidate != rtp_dest) {
    const ip_endpoint to = *candidate;
    if (rtp_multicast) {
      rtp_via4 = false;
      rtp_via6 = false;
      rtp_socket4.close();
      rtcp_socket4.close();
      rtp_socket6.close();
      rtcp_socket6.close();
    } else if (to.address.length() == 16) {
      set_local_media_address(to.address);
      rtp_via4 = false;
      rtp_via6 = true;
      rtp_socket6.set_destination(to);
      rtp_socket4.close();
      rtcp_socket4.close();
    } else if (to.address.length() == 4) {
      set_local_media_address(to.address);
      rtp_via4 = true;
      rtp_via6 = false;
      rtp_socket4.set_destination(to);
      rtp_socket6.close();
      rtcp_socket6.close();
    }
    rtp_dest = to;
    log_destination(*this);
    talkspurt_started = false;
    event_started = false;
  }
  return true;
}

void call_port::learn_rtp_source(const ip_endpoint& from) {
  if (!(from != rtp_source)) return;
  rtp_source = from;
  announce_rtp();
}

void call_port::set_local_media_address(const str& destination_address) {
  const str local = get_ip_adr(destination_address);
  const bool v6 = destination_address.length() == 16;
  local_rtp_endpoint = ip_endpoint(local, v6 ? rtp_socket6.local_port() : rtp_socket4.local_port());
  local_rtcp_endpoint =
      ip_endpoint(local, v6 ? rtcp_socket6.local_port() : rtcp_socket4.local_port());
}

void call_port::reset_rtp_stream() {
  srtp_rx_key.clear();
  srtp_tx_key.clear();
  rtp_source.clear();
  // New ICE credentials: the browser checks again, and the first answer
  // to our checks starts a new DTLS handshake.
  ice_source.clear();
  dtls_start_sent = false;
  rtp_socket4.set_destination(ip_endpoint());
  rx_packets = 0;
  passthrough_active = false;
  talkspurt_started = false;
  event_started = false;
  unsigned char ssrc[4];
  for (unsigned char& b : ssrc) b = static_cast<unsigned char>(random_int());
  local_ssrc = str(ssrc, 4);
  tx_seq = (random_int() & 0x7FFF) + 16384;
  tx_timestamp = static_cast<int32_t>(static_cast<uint32_t>(random_int()) * 80u);
  tx_packets = 0;
  tx_octets = 0;
}

void send_multicast(call_port& leg, const str& packet) {
  static const profiler entry("send_multicast");
  profiler_stack_guard in_multicast(entry);
  auto& sockets = leg.rtp_dest.address.length() == 16 ? multicast_sockets6 : multicast_sockets4;
  for (udp_socket& s : sockets) {
    s.set_destination(leg.rtp_dest);
    s.send(packet);
  }
}

namespace {

void open_multicast_socket(std::list<udp_socket>& sockets, const str& address) {
  sockets.emplace_back();
  if (!sockets.back().open(0, address, true)) sockets.pop_back();
}

}  // namespace

void setup_multicast_ports() {
  srv_run_mutex.must_own("setup_multicast_ports", 1);
  multicast_sockets4.clear();
  multicast_sockets6.clear();
  const str addresses = srv_read_registry(reg_mcast_addresses);
  if (addresses.empty()) {
    static const char any[16] = {};
    if (ipv4_enabled) open_multicast_socket(multicast_sockets4, str(any, 4));
    if (ipv6_enabled) open_multicast_socket(multicast_sockets6, str(any, 16));
  } else {
    for (const str& word : split_to_vector(addresses, ' ')) {
      if (word.empty()) continue;
      const str address = parse_ip_adr(word);
      open_multicast_socket(address.length() == 16 ? multicast_sockets6 : multicast_sockets4, address);
    }
  }
  const str ttl = srv_read_registry(reg_mcast_ttl);
  if (ttl.empty() || ttl.to_int() < 1) return;
  const uint8_t hops = static_cast<uint8_t>(ttl.to_int());
  for (udp_socket& s : multicast_sockets4) s.set_multicast_ttl(hops);
  for (udp_socket& s : multicast_sockets6) s.set_multicast_ttl(hops);
}
