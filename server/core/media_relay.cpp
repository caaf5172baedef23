#include "server/core/media_relay.h"

#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/poll_set.h"
#include "server/call_port/port_table.h"
#include "server/call_port/signalling_standin.h"
#include "server/media/media_standin.h"
#include "server/media/media_timeouts.h"

namespace {

constexpr int32_t rtp_header_bytes = 12;  // what the payload counter leaves out

// Which half of a stream a datagram belongs to.
struct stream_half {
  bool rtcp;
  udp_socket& socket(passthrough_stream& s) const { return rtcp ? s.rtcp_socket : s.rtp_socket; }
  const ip_endpoint& destination(const passthrough_stream& s) const {
    return rtcp ? s.rtcp_dest : s.rtp_dest;
  }
};

void forward(call_port& leg, uint32_t key, stream_half half, passthrough_stream& own,
             const str& data, uint64_t time) {
  for (int32_t index : leg.rtp_destinations) {
    call_port* to = call_port_at(index);
    if (to == nullptr || to->is_free()) continue;
    auto entry = to->other_media.find(key);
    if (entry == to->other_media.end()) continue;
    passthrough_stream& target = entry->second;
    const ip_endpoint& destination = half.destination(target);
    if (destination.empty()) continue;
    udp_socket& socket = half.socket(target);
    socket.set_destination(destination);
    if (!socket.send(data)) continue;
    to->tx_packets += 1;
    if (data.length() > rtp_header_bytes)
      to->tx_octets += static_cast<uint32_t>(data.length() - rtp_header_bytes);
    to->last_media_time = time;
    if (leg.capturing()) {
      ip_endpoint local = leg.local_media_endpoint();
      local.port = half.socket(own).local_port();
      leg.pcap_add_rtp(data, local, destination, time);
    }
  }
}

void relay_half(call_port& leg, uint32_t key, passthrough_stream& stream, stream_half half,
                const poll_set& ready, uint64_t time, char* buffer, int size) {
  udp_socket& socket = half.socket(stream);
  if (!ready.readable(socket.fd())) return;
  str data;
  ip_endpoint source;
  socket.receive(data, source, buffer, size);
  if (data.empty()) return;
  leg.last_media_time = time;
  if (!half.rtcp) {
    leg.rx_packets += 1;
    leg.rx_octets += static_cast<uint32_t>(data.length());
    stream.passthrough_rtp_source(leg.port_index, source);
  } else {
    stream.passthrough_rtcp_source(leg.port_index, source);
  }
  if (leg.capturing()) {
    ip_endpoint local = leg.local_media_endpoint();
    local.port = socket.local_port();
    leg.pcap_add_rtp(data, local, source, time);
  }
  forward(leg, key, half, stream, data, time);
}

}  // namespace

void relay_passthrough_streams(call_port& leg, const poll_set& ready, uint64_t time, char* buffer,
                               int size) {
  for (auto& [key, stream] : leg.other_media) {
    relay_half(leg, key, stream, stream_half{false}, ready, time, buffer, size);
    relay_half(leg, key, stream, stream_half{true}, ready, time, buffer, size);
  }
}
