// Every request a call leg sends in or to open its dialog: the limit of
// requests without progress, the leg's identity and extra headers, routing
// by the dialog record of the To tag (RFC 3261 12.2.1.1), Contact, next hop,
// transport data and authorization, and the pending slots that the response
// handling matches; then the send path.
//
// Written once for any leg type with the fields and operations used here,
// so that it is tested on a double of the leg; call_port::send_request,
// send_bye and send_refer apply it (send_request.cpp). Server side, srv_run_mutex held.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "bus/setting_numbers.h"
#include "foundation/clock.h"
#include "foundation/name_addr.h"
#include "foundation/str.h"
#include "server/auth/digest_answer.h"
#include "server/call_port/leg_log.h"
#include "server/core/server_settings.h"
#include "server/sip/sip_message.h"
#include "server/transport/known_callids.h"
#include "server/transport/send_path.h"

namespace send_request_steps {

constexpr int32_t failed_request_limit = 21;  // requests that pass without a 180-299 answer

inline void add_unless_empty(sip_message& request, const char* name, const str& value) {
  if (!value.empty()) request.add_header(str(name), value);
}

// Lines of "Name: value", trimmed; lines without a colon, or beginning with
// one, are skipped.
inline void add_extra_headers(sip_message& request, const str& lines) {
  static const str blanks(" \t\r\n");
  str rest = lines;
  while (!rest.empty()) {
    const int32_t end = rest.find_char('\n');
    str line = end < 0 ? rest : rest.left(end);
    rest = end < 0 ? str() : rest.substr_from(end + 1);
    const int32_t colon = line.find_char(':');
    if (colon <= 0) continue;
    request.add_header(line.left(colon).trim_set(blanks), line.substr_from(colon + 1).trim_set(blanks));
  }
}

// A first entry with "lr" routes loosely to the remote target; otherwise
// the first entry becomes the request URI and the target the last route.
inline void apply_route(sip_message& request, const std::vector<name_addr>& targets) {
  request.route = targets;
  if (request.route.front().get_uri().has_parameter(str("lr"))) {
    request.request_uri = request.route.back().get_uri();
    request.route.pop_back();
    request.strict_route = false;
  } else {
    request.request_uri = request.route.front().get_uri();
    request.route.erase(request.route.begin());
    request.strict_route = true;
  }
}

// The Contact user: the first account name when it has no domain part,
// else the user (or tel number) of the From URI.
inline str contact_user(const std::vector<std::pair<str, str>>& accounts, sip_message& request) {
  str first = accounts.empty() ? str() : accounts.front().first;
  if (!first.empty() && first.find_char('@') < 0) return first;
  return request.from.get_uri().user_or_number();
}

// The copy kept for matching responses carries the CSeq number that the
// send path is about to give the request.
inline sip_message pending_copy(const sip_message& request) {
  sip_message copy = request;
  if (copy.cseq == 0) copy.cseq = peek_cseq(copy.method, copy.call_id, copy.from.tag());
  return copy;
}

template <class Leg>
void keep_pending(Leg& leg, sip_message& request) {
  if (request.method == method_ack) return;
  if (request.method == method_invite) {
    if (!leg.last_invite.method.empty())
      log_leg(log_cat_sip, 5, leg.domain_id,
              [&] { return str::format("Port %d: Last INVITE request not finished", fmt_int(leg.port_index)); });
    leg.last_invite = pending_copy(request);
    return;
  }
  if (!leg.last_request.method.empty())
    log_leg(log_cat_sip, 5, leg.domain_id, [&] {
      return str::format("Port %d: Sending %s before the last request %s is finished", fmt_int(leg.port_index),
                         fmt_str(request.method), fmt_str(leg.last_request.method));
    });
  leg.last_request = pending_copy(request);
}

// Where the request goes and what the send path and the challenge answer
// need of the leg.
template <class Leg>
void set_transport_data(Leg& leg, sip_message& request) {
  request.connection = leg.connection_key;
  request.credentials.clear();
  for (const auto& [user, password] : leg.auth_credentials) request.credentials.push_back({user, password});
  request.port = leg.port_index;
  request.domain = leg.domain_id;
  request.trunk_key = leg.trunk_id;
}

template <class Leg>
void add_leg_headers(Leg& leg, sip_message& request) {
  add_unless_empty(request, "P-Asserted-Identity", leg.response_pai);
  add_unless_empty(request, "P-Preferred-Identity", leg.ppi);
  add_unless_empty(request, "Remote-Party-ID", leg.rpid);
  add_unless_empty(request, "Privacy", leg.privacy);
  add_unless_empty(request, "P-Charging-Vector", leg.charging_vector);
  if (request.method == method_invite && !leg.referred_by.empty()) {
    const bool compact = srv_read_registry(reg_short_header).to_lower().equals_cstring("true");
    request.add_header(str(compact ? "b" : "Referred-By"), leg.referred_by);
  }
  if (!leg.extra_header_lines.empty()) add_extra_headers(request, leg.extra_header_lines);
}

}  // namespace send_request_steps

template <class Leg>
void send_request_on(Leg& leg, sip_message& request) {
  using namespace send_request_steps;
  const int32_t taken = leg.failed_requests;
  leg.failed_requests = taken + 1;
  if (taken >= failed_request_limit) {
    log_leg(log_cat_sip, 5, leg.domain_id, [&] {
      return str::format("Port %d: Too many failed requests (%d)", fmt_int(leg.port_index),
                         fmt_int(leg.failed_requests));
    });
    return;
  }
  add_leg_headers(leg, request);
  bool creating = request.to.tag().empty();
  auto record = leg.dialog_records.find(request.to.tag());
  if (record == leg.dialog_records.end() && request.method == method_ack) {
    record = leg.dialog_records.find(str());
    creating = true;
  }
  if (record == leg.dialog_records.end() || record->second.targets.empty()) return;
  apply_route(request, record->second.targets);
  leg.set_request_contact(request, contact_user(leg.auth_credentials, request));
  if (creating || leg.use_outbound_proxy) request.outbound_proxy = leg.outbound_proxy;
  set_transport_data(leg, request);
  if (!leg.auth_header_name.empty()) {
    str value = port_authorization_value(leg, request.method, request.request_uri.to_string());
    if (!value.empty()) request.add_header(leg.auth_header_name, value);
  }
  keep_pending(leg, request);
  send_packet(request);
}

// The BYE carries the remote tag held before; the leg's remote party takes
// the given tag for what follows.
template <class Leg>
void send_bye_on(Leg& leg, const str& tag) {
  sip_message bye(method_bye, leg.local_party, leg.remote_party, leg.call_id, method_bye);
  if (!leg.reason_header.empty()) bye.add_header(str("Reason"), leg.reason_header);
  leg.remote_party.set_tag(tag);
  leg.bye_time = now_ns();
  leg.send_request(bye);
}

template <class Leg>
void send_refer_on(Leg& leg, const str& refer_to) {
  sip_message refer(method_refer, leg.local_party, leg.remote_party, leg.call_id, method_refer);
  refer.add_header(str("Refer-To"), refer_to);
  leg.send_request(refer);
}
