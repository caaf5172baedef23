#include "server/transport/transport_send.h"

#include "foundation/log.h"
#include "foundation/run_mutexes.h"
#include "server/call_port/port_table.h"
#include "server/call_port/signalling_standin.h"
#include "server/media/media_standin.h"
#include "server/media/media_timeouts.h"
#include "server/core/sip_packet_messages.h"
#include "server/registrar/reg_instance.h"
#include "server/transport/pending_packet.h"
#include "server/trunks/trunk.h"

namespace {

const str via_blanks(" \t\r\n");

bool is_leg_port(int32_t port) { return port >= 0 && port <= 1023; }

}  // namespace

str via_after_protocol(const str& via) {
  int32_t i = 0, n = via.length();
  while (i < n && !char_in_set(static_cast<char>(via.at(i)), via_blanks)) ++i;
  while (i < n && char_in_set(static_cast<char>(via.at(i)), via_blanks)) ++i;
  return via.substr_from(i);
}

str via_with_protocol(const str& via, const str& protocol) {
  return protocol + str(" ") + via_after_protocol(via);
}

bool call_traffic_flag(const sip_message& m, const str& channel, const transport_type& transport,
                       const ip_endpoint& address) {
  if (!is_leg_port(m.port)) return false;
  if (!m.is_request && (m.status < 180 || m.status > 299)) return false;
  if (!m.trunk_key.empty() && server_trunk_number(m.trunk_key) >= 0) return true;
  return authenticated_registration_flow(channel, transport, address);
}

void (*send_a_packet_observer)(const pending_packet_ref& packet) = nullptr;

void send_a_packet(const pending_packet_ref& packet) {
  if (send_a_packet_observer) return send_a_packet_observer(packet);
  srv_run_mutex.must_own("send_a_packet", 1);
  pending_packet& p = *packet.get();
  sip_message& m = p.message;
  int32_t rtp_port = 0;
  if (is_leg_port(m.port)) {
    call_port* leg = call_port_at(m.port);
    if (!leg->is_free() && leg->call_id == m.call_id) {
      m.domain = leg->domain_id;
      leg->allocate_ports();
      rtp_port = leg->rtp_port;
    } else if (m.is_request && m.method == method_invite) {
      if (should_log(log_cat_sip, 6))
        log_add_message_global(log_cat_sip, 6, 0,
                               str::format("Port %d: Don't send %s on expired port", fmt_int(m.port),
                                           fmt_str(m.method)),
                               empty_str);
      return;
    }
  }
  if (p.transport.value == 1) {
    if (!m.via.empty()) m.via[0] = via_with_protocol(m.via[0], str("SIP/2.0/UDP"));
    str channel = p.destination;
    if (channel.empty() && !m.trunk_key.empty()) {
      int32_t number = server_trunk_number(m.trunk_key);
      if (number > 0) channel = str::format("trunk:%d", fmt_int(number));
    }
    bool flag = call_traffic_flag(m, channel, p.transport, p.address);
    str text = m.write(str("udp"));
    p.packet_text = text;
    p.destination = channel;
    if (channel.empty())
      out_sip_send_address(m.domain, m.port, p.address, str("udp"), text, m.cseq_method, rtp_port,
                           flag, str(), m.trunk_key);
    else
      out_sip_send(m.domain, m.port, channel, p.address, text, m.cseq_method, rtp_port, flag);
    return;
  }
  if (p.transport.value != 2 && p.transport.value != 3) {
    if (should_log(log_cat_sip, 0))
      log_add_message_global(log_cat_sip, 0, 0,
                             str::format("send_a_packet: Transport %s not supported",
                                         fmt_str(transport_type::name(p.transport))),
                             empty_str);
    return;
  }
  str word = transport_type::name(p.transport);
  if (!m.via.empty()) m.via[0] = via_with_protocol(m.via[0], str("SIP/2.0/") + word.to_upper());
  bool flag = call_traffic_flag(m, p.destination, p.transport, p.address);
  if (p.destination.empty()) {
    if (p.address.port <= 0) return;
    str text = m.write(word);
    out_sip_send_address(m.domain, m.port, p.address, word, text, m.cseq_method, rtp_port, flag,
                         p.target_host, m.trunk_key);
    return;
  }
  str text = m.write(word);
  out_sip_send_connection(m.domain, m.port, p.destination, text, m.cseq_method, rtp_port, flag,
                          str(), str(), str());
}
