#include "server/transport/send_path.h"

#include "bus/setting_numbers.h"
#include "foundation/log.h"
#include "foundation/quoted.h"
#include "foundation/run_mutexes.h"
#include "foundation/str_util.h"
#include "server/call_port/port_table.h"
#include "server/call_port/signalling_standin.h"
#include "server/media/media_standin.h"
#include "server/media/media_timeouts.h"
#include "server/core/server_settings.h"
#include "server/core/sip_packet_messages.h"
#include "server/sip/enum_domain.h"
#include "server/transport/branch_id.h"
#include "server/transport/destination_resolution.h"
#include "server/transport/known_callids.h"
#include "server/transport/pending_packet.h"
#include "server/transport/transport_send.h"

namespace {

void log_sip(int level, const str& text) {
  if (should_log(log_cat_sip, level)) log_add_message_global(log_cat_sip, level, 0, text, empty_str);
}

bool is_leg_port(int32_t port) { return port >= 0 && port <= 1023; }

// The leg of the message's port when it is in use for the same Call-ID.
call_port* own_leg(const sip_message& m) {
  if (!is_leg_port(m.port)) return nullptr;
  call_port* leg = call_port_at(m.port);
  if (leg->is_free() || leg->call_id != m.call_id) return nullptr;
  return leg;
}

str from_user(const sip_message& m) {
  name_addr from = m.from;
  return from.get_uri().user_or_number();
}

str from_name(const sip_message& m) {
  name_addr from = m.from;
  return from.get_display_name();
}

void send_websocket(const sip_message& message) {
  sip_message m = message;
  if (is_leg_port(m.port)) {
    call_port* leg = call_port_at(m.port);
    bool flag = call_traffic_flag(m, m.connection, transport_type(), ip_endpoint());
    if (leg->websocket_leg && (!m.is_request || leg->call_id == m.call_id)) {
      // Every message of a WebSocket leg goes up once, on the leg's channel.
      if (!m.is_request) leg->allocate_ports();
      str text = m.write(str("udp"));
      out_sip_send_connection(m.domain, m.port, m.connection, text, m.cseq_method, leg->rtp_port,
                              flag, str(), str(), str());
      return;
    }
    uri target = m.request_uri;
    if (!leg->websocket_leg && m.is_request && m.method == method_invite &&
        target.get_parameter(str("wrtc")).equals_cstring("true")) {
      leg->allocate_ports();
      str text = m.write(str("tls"));
      out_sip_send_connection(m.domain, m.port, m.connection, text, m.cseq_method, leg->rtp_port,
                              flag, m.call_id, from_user(m), from_name(m));
      return;
    }
  }
  str text = m.write(str("udp"));
  out_sip_send_connection(m.domain, -1, m.connection, text, m.cseq_method, 0, false, str(), str(),
                          str());
}

// A response retransmits when it is a final or reliable provisional answer
// to an INVITE.
bool response_retransmits(sip_message& m) {
  if (m.cseq_method != method_invite) return false;
  if (m.status >= 200) return true;
  return m.status >= 180 && !m.get_header(str("RSeq"), str()).empty();
}

// Another response with this CSeq and From tag is superseded by this one:
// its table entry goes, its timers run to their end.
void remove_superseded_response(const sip_message& message) {
  sip_message m = message;
  auto range = pending_packets.equal_range(m.call_id);
  for (auto it = range.first; it != range.second; ++it) {
    sip_message& q = it->second.get()->message;
    if (!q.is_request && q.cseq == m.cseq && q.cseq_method == m.cseq_method &&
        q.from.tag() == m.from.tag()) {
      pending_packets.erase(it);
      return;
    }
  }
}

// The pending request that a CANCEL cancels; with need_transport only one
// whose destination is resolved.
pending_packet* cancelled_request(sip_message& cancel, bool need_transport) {
  auto range = pending_packets.equal_range(cancel.call_id);
  for (auto it = range.first; it != range.second; ++it) {
    pending_packet* p = it->second.get();
    sip_message& q = p->message;
    if (q.is_request && q.method != method_cancel && q.cseq == cancel.cseq &&
        q.from.tag() == cancel.from.tag() &&
        (!need_transport || transport_type::is_set(p->transport)))
      return p;
  }
  return nullptr;
}

// The branch parameter, then the system's Via in front of the others.
void push_via(sip_message& c, const str& protocol) {
  str via;
  if (c.method == method_options)
    via = protocol + str("{x-pre-adr}:{x-pre-port}{x-pre-alias}") + c.via_params;
  else if (srv_read_registry(reg_no_rport).equals_nocase_cstring("true"))
    via = protocol + str("{x-pre-adr}:{x-pre-port}") + c.via_params;
  else
    via = protocol + str("{x-pre-adr}:{x-pre-port}") + c.via_params + str(";rport");
  c.via.insert(c.via.begin(), via);
}

pending_packet_ref new_linked_record(const str& call_id) {
  pending_packet_ref ref(new pending_packet);
  link_pending_packet(call_id, ref);
  ref.get()->backoff = 1;
  return ref;
}

str host_step(const char* kind, const str& transport, const str& host, int32_t port) {
  return str::format("%s %s %s %d", fmt_cstring(kind), fmt_str(transport), fmt_str(host),
                     fmt_int(port));
}

void add_host_steps(pending_packet& p, const str& transport, const str& host, int32_t port) {
  p.resolve_queue.push_back(host_step("aaaa", transport, host, port));
  p.resolve_queue.push_back(host_step("a", transport, host, port));
}

str send_step(const str& transport, const str& host, const str& port) {
  return transport + str(" ") + host + str(" ") + port;
}

int32_t port_or(const str& text, int32_t fallback) {
  return !text.empty() && text.is_number() ? text.to_int() : fallback;
}

void send_on_connection(sip_message& c, const str& word) {
  srv_run_mutex.must_own("send_packet", 2);
  if (!c.is_request && c.status >= 180 && c.status <= 299 && c.cseq_method == method_invite)
    out_extend_connection(c.connection, srv_read_registry(reg_max_call_duration).to_int());
  pending_packet_ref ref = new_linked_record(c.call_id);
  pending_packet& p = *ref.get();
  bool tcp = word.equals_cstring("tcp") || word.equals_cstring("ctcp") || word.equals_cstring("ttc");
  transport_type transport{tcp ? 2u : 3u};
  if (c.is_request) {
    c.via_params = branch_prefix + branch_id(c);
    if (c.method == method_cancel) {
      if (pending_packet* invite = cancelled_request(c, false)) c.via_params = invite->message.via_params;
    }
    push_via(c, str(tcp ? "SIP/2.0/TCP " : "SIP/2.0/TLS "));
    p.retransmit = c.method != method_ack;
  } else {
    p.retransmit = response_retransmits(c);
  }
  arm_transaction_timeout(ref);
  int32_t rtp_port = 0;
  if (call_port* leg = own_leg(c)) {
    c.domain = leg->domain_id;
    leg->allocate_ports();
    rtp_port = leg->rtp_port;
  }
  p.message = c;
  p.retransmit_timer.clear();
  bool flag = call_traffic_flag(c, c.connection, transport, ip_endpoint());
  str text = p.message.write(word);
  out_sip_send_connection(c.domain, c.port, c.connection, text, c.cseq_method, rtp_port, flag,
                          c.call_id, from_user(c), from_name(c));
}

void send_datagram_response(sip_message& c) {
  if (c.cseq_method == method_ack) return;
  if (c.via.empty()) {
    if (c.source.address.empty())
      log_sip(3, str::format("Via and source address are empty for %s, cannot send reply",
                             fmt_str(c.method)));
    else
      log_sip(3, str::format("Via is empty for %s, cannot send reply to %s", fmt_str(c.method),
                             fmt_str(transport_endpoint_to_string(c.transport, c.source))));
    return;
  }
  pending_packet_ref ref = new_linked_record(c.call_id);
  pending_packet& p = *ref.get();
  const str& top = c.via[0];
  str protocol = top.field(0, ' ');
  str rest = via_after_protocol(top);
  int32_t semi = rest.find_char(';');
  str sent_by = semi < 0 ? rest : rest.left(semi);
  str params = semi < 0 ? str() : rest.substr_from(semi + 1);
  str received = get_list_parameter(params, str("received"), ';');
  str maddr = get_list_parameter(params, str("maddr"), ';');
  str rport = get_list_parameter(params, str("rport"), ';');
  str port = address_port(sent_by);
  str word;
  if (protocol.equals_nocase_cstring("SIP/2.0/UDP")) word = str("udp");
  else if (protocol.equals_nocase_cstring("SIP/2.0/TCP")) word = str("tcp");
  else if (protocol.equals_nocase_cstring("SIP/2.0/TLS")) word = str("tls");
  else log_sip(0, str::format("Unsupported transport layer in %s", fmt_str(protocol)));
  if (port.empty()) port = word.equals_cstring("tls") ? str("5061") : str("5060");
  if (!rport.empty()) port = rport;
  bool reliable = word.equals_cstring("tcp") || word.equals_cstring("tls");
  // An open connection to the peer: only an address literal is a destination.
  if (!c.connection.empty() && reliable && !is_host_name(address_host(c.connection)))
    p.resolve_queue.push_back(send_step(word, address_host(c.connection), address_port(c.connection)));
  if (!maddr.empty()) add_host_steps(p, word, maddr, port_or(port, 5060));
  if (!received.empty()) {
    int32_t to = port_or(address_port(sent_by), 5060);
    if (!rport.empty()) to = port_or(rport, to);
    if (!word.empty()) p.resolve_queue.push_back(send_step(word, received, str::str_int(to)));
  } else if (!word.empty()) {
    add_host_steps(p, word, address_host(sent_by), port_or(port, 5060));
  } else {
    log_sip(5, str::format("Unsupported transport layer %s", fmt_str(top)));
  }
  p.retransmit = response_retransmits(c);
  p.message = c;
  p.destination = c.connection;
  arm_transaction_timeout(ref);
  route_pending_packet(ref);
}

// The destination steps of a request without preset lines.
void add_target_steps(pending_packet& p, sip_message& c) {
  uri target;
  if (!c.route.empty() && !c.strict_route) {
    target = c.route[0].get_uri();
  } else if (c.outbound_proxy.equals_cstring("sip:loopback")) {
    p.resolve_queue.push_back(str::format("udp 127.0.0.1 %d", fmt_int(5060)));
    return;
  } else if (!c.outbound_proxy.empty()) {
    str text = c.outbound_proxy;
    if (!text.left(4).equals_nocase_cstring("sip:") && !text.left(5).equals_nocase_cstring("sips:"))
      text = str("sip:") + text;
    target = uri(text);
  } else {
    target = c.request_uri;
    if (target.get_parameter(str("enum")).equals_nocase_cstring("true")) {
      str user = target.user_or_number();
      str name = enum_domain(user, target.get_host());
      if (!name.empty()) {
        log_sip(8, str::format("Converting phone %s into %s", fmt_str(user), fmt_str(name)));
        p.resolve_queue.push_back(str("enum ") + name);
        return;
      }
    }
  }
  p.target_host = target.get_host();
  str maddr = target.get_parameter(str("maddr"));
  if (maddr.empty()) {
    p.resolve_queue.push_back(str("url ") + target.to_string());
    return;
  }
  str word = target.get_parameter(str("transport")).to_lower();
  if (word.empty()) word = str("udp");
  int32_t port = port_or(target.get_port(), word.equals_cstring("tls") ? 5061 : 5060);
  add_host_steps(p, word, maddr, port);
}

void send_datagram_request(sip_message& c) {
  const char* missing = nullptr;
  if (c.from.get_uri().is_empty()) missing = "send_packet %s: From missing %s";
  else if (c.to.get_uri().is_empty()) missing = "send_packet %s: To missing %s";
  else if (c.call_id.empty()) missing = "send_packet %s: Call-ID missing %s";
  if (missing) {
    log_sip(0, str::format(missing, fmt_str(c.method), fmt_str(c.call_id)));
    return;
  }
  pending_packet_ref ref = new_linked_record(c.call_id);
  pending_packet& p = *ref.get();
  p.retransmit = c.method != method_ack;
  arm_transaction_timeout(ref);
  c.via_params = branch_prefix + branch_id(c);
  if (!c.resolve_preset.empty()) {
    str lines = c.resolve_preset;
    while (!lines.empty()) {
      str line = lines.pop_line();
      if (line.empty()) continue;
      p.resolve_queue.push_back(line);
      if (p.resolve_limit < 100) p.resolve_limit += 4;
    }
  } else {
    if (c.method == method_cancel) {
      if (pending_packet* invite = cancelled_request(c, true)) {
        p.resolve_queue.push_back(send_step(transport_type::name(invite->transport),
                                            ip_adr_to_string(invite->address.address, true),
                                            str::str_int(invite->address.port)));
        c.via_params = invite->message.via_params;
      }
    }
    add_target_steps(p, c);
  }
  push_via(c, str("SIP/2.0/XXX "));
  p.message = c;
  p.destination = c.connection;
  route_pending_packet(ref);
}

}  // namespace

bool is_connection_word(const str& word) {
  static const char* const words[] = {"tcp", "tls", "ctcp", "ctls", "ttc", "ttl", "fcm"};
  for (const char* w : words)
    if (word.equals_cstring(w)) return true;
  return false;
}

void (*send_packet_observer)(const sip_message& message) = nullptr;

void send_packet(const sip_message& message) {
  if (send_packet_observer) return send_packet_observer(message);
  if (message.webrtc) {
    send_websocket(message);
    return;
  }
  srv_run_mutex.must_own("send_packet", 1);
  if (!message.is_request) remove_superseded_response(message);
  sip_message c = message;
  // A NOTIFY or ACK built with its number keeps it: the ACK of an answer to
  // an older INVITE must carry that INVITE's number, not the latest one.
  bool numbered = c.cseq != 0 && (c.method == method_notify || c.method == method_ack);
  if (c.is_request && !numbered) c.cseq = next_cseq(c.method, c.call_id, c.from.tag());
  str word = c.connection.field(0, ':');
  if (is_connection_word(word)) send_on_connection(c, word);
  else if (c.is_request) send_datagram_request(c);
  else send_datagram_response(c);
}
