// The SIP packet messages between the halves on arbitrary bytes: the
// server's kind-38 handler, the control side's kind-58 reader and the packet
// renderer never crash, and a kind-38 message built from the input's pieces
// reaches reception with exactly those pieces.
#include <cstdint>
#include <cstdlib>

#include "bus/post_sip.h"
#include "bus/sip_packet_render.h"
#include "bus/soap_message.h"
#include "foundation/str.h"
#include "pbx/soap/sip_transmit.h"
#include "server/core/sip_packet_messages.h"
#include "server/sip/sip_reception.h"

namespace {

str seen_connection, seen_packet, seen_transport;
ip_endpoint seen_source;

void observe(const str& connection, const str& packet, const ip_endpoint& source, const ip_endpoint&,
             const str& transport, const str&) {
  seen_connection = connection;
  seen_packet = packet;
  seen_source = source;
  seen_transport = transport;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  const str input(data, static_cast<int32_t>(size));
  sip_receive_observer = observe;
  soap_sip_packet(input);
  sip_transmission t = read_sip_transmission(input);
  sip_render_values v;
  v.address = str("192.0.2.1");
  render_sip_packet(input, v, t.media_port.to_int());
  render_sip_packet(t.packet_fields, v, 40000);
  sip_packet_cseq_method(input);

  // Split the input into a connection name and a packet, and send them round.
  int32_t cut = size > 0 ? data[0] % (static_cast<int32_t>(size) + 1) : 0;
  str connection = input.left(cut), packet = input.substr_from(cut);
  ip_endpoint source(str("\x0a\x00\x00\x01", 4), static_cast<int32_t>(size % 65536));
  str message = build_sip_input(connection, packet, source, ip_endpoint(), str("udp"), str());
  str rest = message, payload;
  int32_t kind = 0;
  if (!soap_next_tlv(rest, kind, payload) || kind != 38) abort();
  soap_sip_packet(payload);
  if (!(seen_connection == connection) || !(seen_packet == packet) || seen_source.port != source.port ||
      !(seen_source.address == source.address) || !seen_transport.equals_cstring("udp"))
    abort();
  sip_receive_observer = nullptr;
  return 0;
}
