#include "server/transport/pending_packet.h"

#include <vector>

#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/run_mutexes.h"
#include "server/call_port/port_table.h"
#include "server/call_port/signalling_standin.h"
#include "server/media/media_standin.h"
#include "server/media/media_timeouts.h"
#include "server/sip/sip_packet_log.h"
#include "server/transport/challenge_answer.h"
#include "server/transport/destination_resolution.h"
#include "server/transport/known_callids.h"
#include "server/transport/response_routing.h"
#include "server/transport/send_path.h"
#include "server/transport/transport_send.h"
#include "server/trunks/trunk_addresses.h"
#include "server/trunks/trunk_responses.h"

std::multimap<str, pending_packet_ref> pending_packets;
int32_t pending_packet_count_made = 0;
uint32_t pending_packet_links = 0;

pending_packet::pending_packet() : packet_number(++pending_packet_count_made), created_ns(now_ns()) {}

namespace {

struct timer_names {
  timer_names() {
    set_callback_name(resend_packet, "resend_packet");
    set_callback_name(pending_packet_timeout, "pending_packet_timeout");
  }
};

void log_sip(int level, const str& text, const str& extra = empty_str) {
  if (should_log(log_cat_sip, level)) log_add_message_global(log_cat_sip, level, 0, text, extra);
}

void sweep_expired() {
  log_sip(7, str::format("%d callids pending", fmt_int(static_cast<int>(pending_packets.size()))));
  uint64_t now = now_ns();
  for (auto it = pending_packets.begin(); it != pending_packets.end();) {
    pending_packet* p = it->second.get();
    if (ns_diff_s(now, p->created_ns) > pending_packet_max_age_s) {
      log_sip(1, str("Found expired pending packet"), p->packet_text);
      it = pending_packets.erase(it);
    } else {
      ++it;
    }
  }
}

// The address and port of a send step "udp 192.0.2.1 5060 ...": an address
// literal (IPv6 in brackets or not) and a port from 1 to 65535.
bool read_destination(const str& step, ip_endpoint& to) {
  str bare = step.field(1, ' ').trim_left_char('[').trim_right_char(']');
  str port = step.field(2, ' ');
  if (!is_dotted_quad(bare) && bare.find_char(':') < 0) return false;
  to.address = parse_ip_adr(bare);
  if (to.address.empty() || port.empty() || port.length() > 5) return false;
  for (int32_t i = 0; i < port.length(); ++i)
    if (port.at(i) < '0' || port.at(i) > '9') return false;
  to.port = port.to_int();
  return to.port >= 1 && to.port <= 65535;
}

bool is_invite_request(const sip_message& m) { return m.is_request && m.method == method_invite; }

// An in-dialog request built from a received response and the pending
// request it answers, aimed where that request went.
sip_message dialog_request(const str& method, sip_message& response, const pending_packet& p) {
  const sip_message& q = p.message;
  sip_message r(method, response.from, response.to, response.call_id, method);
  r.request_uri = q.request_uri;
  r.route = q.route;
  r.strict_route = q.strict_route;
  r.port = q.port;
  r.domain = q.domain;
  r.connection = q.connection;
  if (transport_type::is_set(p.transport)) r.resolve_preset = resolved_destination_line(p);
  return r;
}

// The ACK of a failure answer to an INVITE: it takes the INVITE's branch
// and the CSeq number of the answer.
void send_late_ack(sip_message& response, const pending_packet& p) {
  sip_message ack = dialog_request(method_ack, response, p);
  ack.cseq = response.cseq;
  ack.invite_branch = true;
  send_packet(ack);
}

// A 2xx to an INVITE the server side no longer wants (given up, answered
// otherwise, cancelled or superseded) would leave a call up at the far end:
// acknowledge it as its own transaction, towards the answer's Contact and
// route set, and hang the call up at once.
void end_late_success(sip_message& response, const pending_packet& p) {
  log_sip(5, str::format("Late %d to INVITE %s, sending ACK and BYE", fmt_int(response.status),
                         fmt_str(response.call_id)));
  sip_message ack = dialog_request(method_ack, response, p);
  if (!response.contact.empty()) ack.request_uri = response.contact[0].get_uri();
  if (!response.record_route.empty()) {
    ack.route.assign(response.record_route.rbegin(), response.record_route.rend());
    ack.strict_route = false;
  }
  ack.cseq = response.cseq;
  send_packet(ack);

  // The BYE needs a number above the INVITE's, also when the dialog has
  // been forgotten; an entry made just for it goes again afterwards.
  str tag = response.from.tag();
  str key = tag.empty() ? response.call_id : response.call_id + str(" ") + tag;
  bool added = known_callids.count(key) == 0;
  known_callid& entry = known_callids[key];
  if (entry.next_number <= response.cseq) entry.next_number = response.cseq + 1;
  sip_message bye = ack;
  bye.method = method_bye;
  bye.cseq_method = method_bye;
  bye.cseq = 0;
  send_packet(bye);
  if (added) known_callids.erase(key);
}

// A CANCEL for this INVITE is pending: its transaction is being ended.
bool invite_cancelled(pending_packet& invite) {
  sip_message& q = invite.message;
  auto range = pending_packets.equal_range(q.call_id);
  for (auto it = range.first; it != range.second; ++it) {
    sip_message& c = it->second.get()->message;
    if (c.is_request && c.method == method_cancel && c.cseq == q.cseq &&
        c.from.tag() == q.from.tag())
      return true;
  }
  return false;
}

bool invite_transaction_ended(pending_packet& p) {
  return p.ended || p.final_status >= 300 || invite_cancelled(p);
}

bool is_success(const sip_message& m) { return m.status >= 200 && m.status <= 299; }

// An answer to an INVITE that was given up at its time-out.
bool answer_to_ended_invite(sip_message& m, pending_packet& p) {
  if (m.status >= 300) send_late_ack(m, p);
  else if (is_success(m)) end_late_success(m, p);
  return true;
}

// Step for a received response matching a pending packet with its CSeq;
// -1 to go on with the next candidate, else the result.
int response_to_candidate(sip_message& m, const pending_packet_ref& ref) {
  pending_packet& p = *ref.get();
  sip_message& q = p.message;
  if (q.cseq_method != m.cseq_method) return -1;
  if (is_invite_request(q) && p.ended) return answer_to_ended_invite(m, p);
  if (is_invite_request(q) && is_success(m) && invite_transaction_ended(p)) {
    p.answered = true;
    p.retransmit_timer.clear();
    end_late_success(m, p);
    return 1;
  }
  if (m.status >= 200) {
    p.answered = true;
    if (q.is_request && p.final_status == 0) p.final_status = m.status;
  } else if (is_invite_request(q)) {
    p.proceeding = true;
  }
  p.retransmit_timer.clear();
  if (resend_with_credentials(m, p)) return 1;
  return m.status < 180 ? 1 : 0;
}

}  // namespace

void link_pending_packet(const str& call_id, const pending_packet_ref& packet) {
  srv_run_mutex.must_own("link_pending_packet", 1);
  pending_packets.emplace_hint(pending_packets.upper_bound(call_id), call_id, packet);
  if (pending_packet_links++ % 16 == 0) sweep_expired();
}

void (*erase_pending_packet_observer)(const pending_packet_ref& packet, const str& call_id) = nullptr;

void erase_pending_packet(const pending_packet_ref& packet, const str& call_id) {
  if (erase_pending_packet_observer) return erase_pending_packet_observer(packet, call_id);
  srv_run_mutex.must_own("erase_pending_packet", 1);
  pending_packet_ref keep = packet;  // the timers may hold the last other handle
  auto range = pending_packets.equal_range(call_id);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == packet) {
      pending_packets.erase(it);
      break;
    }
  }
  if (!keep) return;
  keep.get()->retransmit_timer.clear();
  keep.get()->timeout_timer.clear();
}

bool (*message_repetition_test)(const sip_message& message) = nullptr;

bool message_repetition(sip_message& m) {
  if (message_repetition_test) return message_repetition_test(m);
  srv_run_mutex.must_own("message_repetition", 1);
  std::vector<pending_packet_ref> candidates;
  auto range = pending_packets.equal_range(m.call_id);
  for (auto it = range.first; it != range.second; ++it) {
    pending_packet& p = *it->second.get();
    sip_message& q = p.message;
    if (q.from.tag() != m.from.tag()) continue;
    log_sip_rx(m, q.domain, q.port);
    if (!m.is_request && q.cseq > m.cseq && q.cseq_method == m.cseq_method) {
      // An answer to an older request of this dialog, e.g. the INVITE
      // before a challenge answer raised the CSeq.
      pending_packet_ref hold = it->second;
      if (m.cseq_method == method_invite && m.status >= 300) send_late_ack(m, p);
      else if (m.cseq_method == method_invite && is_success(m)) end_late_success(m, p);
      return true;
    }
    if (q.cseq == m.cseq) candidates.push_back(it->second);
  }
  if (!m.is_request) {
    // A repeated final answer to an INVITE whose ACK is pending: repeat the ACK.
    for (const pending_packet_ref& ref : candidates) {
      sip_message& q = ref.get()->message;
      if (q.is_request && q.method == method_ack && m.cseq_method == method_invite) {
        send_a_packet(ref);
        return true;
      }
    }
    for (const pending_packet_ref& ref : candidates) {
      int result = response_to_candidate(m, ref);
      if (result >= 0) return result == 1;
    }
    return false;
  }
  for (const pending_packet_ref& ref : candidates) {
    pending_packet& p = *ref.get();
    sip_message& q = p.message;
    if (q.is_request) continue;
    if (m.method == method_ack) {
      if (q.cseq_method == method_invite) {
        p.answered = true;
        p.retransmit_timer.clear();
      }
      continue;
    }
    if (q.cseq_method == m.cseq_method && !p.retransmit_timer.is_armed()) {
      // The request was answered already: answer the repetition again.
      if (p.transport.value == 1) send_a_packet(ref);
      return true;
    }
  }
  return false;
}

void stop_message_repetition(const str& call_id, uint32_t cseq, const str& method) {
  srv_run_mutex.must_own("stop_message_repetition", 1);
  auto range = pending_packets.equal_range(call_id);
  for (auto it = range.first; it != range.second; ++it) {
    pending_packet& p = *it->second.get();
    const sip_message& q = p.message;
    if (!q.is_request && q.status < 200 && q.cseq == cseq && q.cseq_method == method) {
      p.retransmit_timer.clear();
      return;
    }
  }
}

void arm_retransmission(const pending_packet_ref& packet) {
  static timer_names names;
  pending_packet& p = *packet.get();
  p.retransmit_timer.callback(sip_timer_queue, p.backoff * retransmit_unit_ns,
                              callback_argument(resend_packet, packet));
}

void arm_transaction_timeout(const pending_packet_ref& packet) {
  static timer_names names;
  packet.get()->timeout_timer.callback(sip_timer_queue, transaction_timeout_ns,
                                       callback_argument(pending_packet_timeout, packet));
}

bool acknowledge_invite_failure(sip_message& response) {
  if (response.is_request || response.status < 300 || response.cseq_method != method_invite) return false;
  auto range = pending_packets.equal_range(response.call_id);
  for (auto it = range.first; it != range.second; ++it) {
    pending_packet_ref hold = it->second;
    sip_message& q = hold.get()->message;
    if (is_invite_request(q) && q.cseq == response.cseq && q.from.tag() == response.from.tag()) {
      send_late_ack(response, *hold.get());
      return true;
    }
  }
  return false;
}

str resolved_destination_line(const pending_packet& p) {
  return str::format("%s %s %d %s", fmt_str(transport_type::name(p.transport)),
                     fmt_str(ip_adr_to_string(p.address.address, true)), fmt_int(p.address.port),
                     fmt_str(p.destination));
}

void resend_packet(pending_packet_ref packet) {
  srv_run_mutex.must_own("resend_packet", 1);
  pending_packet& p = *packet.get();
  if (p.retransmit && !p.address.empty() && p.transport.value == 1 &&
      p.message.method != method_discover) {
    if (is_invite_request(p.message) || p.backoff < retransmit_backoff_cap) p.backoff *= 2;
    send_a_packet(packet);
    arm_retransmission(packet);
    return;
  }
  // The destination failed or was never tried: take the next one.
  while (!p.resolve_queue.empty()) {
    str front = p.resolve_queue.front();
    transport_type t;
    transport_type::parse(t, front.field(0, ' '));
    if (!transport_type::is_set(t)) {
      route_pending_packet(packet);
      return;
    }
    p.resolve_queue.pop_front();
    ip_endpoint to;
    if (!read_destination(front, to)) {
      log_sip(2, str("Bad destination skipped: ") + front);
      continue;
    }
    p.transport = t;
    p.address = to;
    if (p.message.method == method_discover) {
      add_to_trusted(p.message.trunk_key, p.transport, p.address);
      continue;
    }
    send_a_packet(packet);
    if (p.retransmit && p.transport.value == 1) {
      p.backoff = 1;
      arm_retransmission(packet);
    }
    return;
  }
}

void pending_packet_timeout(pending_packet_ref packet) {
  srv_run_mutex.must_own("pending_packet_timeout", 1);
  pending_packet& p = *packet.get();
  sip_message& m = p.message;
  if (is_invite_request(m) && !p.answered && p.proceeding &&
      ns_diff_s(now_ns(), p.created_ns) < pending_packet_max_age_s) {
    // A provisional answer came: the far end is at work (a phone rings) and
    // the INVITE has no time-out of its own any more (RFC 3261 17.1.1.2);
    // the leg's ring time or a CANCEL ends it. Only a record forgotten for
    // the longest age a record is kept still ends here.
    arm_transaction_timeout(packet);
    return;
  }
  if (!p.answered) {
    if (!m.is_request && m.cseq_method == method_invite && m.status >= 200 && m.port >= 0 &&
        m.port <= 1023) {
      log_sip(5, str::format("Did not receive ACK, disconnecting call %s", fmt_str(m.call_id)));
      call_port* leg = call_port_at(m.port);
      if (leg && leg->connect_time != 0) leg->send_hangup(str("timeout"));
      else call_port::ack_no_ok_timeout(m.port);
    } else if (m.is_request && m.method != method_ack) {
      sip_message timeout(408, str("Request Timeout"), m);
      timeout.no_rx_log = true;
      travel_backward(timeout);
    }
  }
  if (m.method == method_discover && !m.trunk_key.empty())
    set_trunk_reg_state(m.trunk_key, 4);
  if (is_invite_request(m) && !p.answered) {
    // Kept until the sweep so that a late answer can still be ended.
    p.ended = true;
    p.retransmit_timer.clear();
    p.timeout_timer.clear();
    return;
  }
  erase_pending_packet(packet, m.call_id);
}
