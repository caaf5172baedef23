#include "bus/setting_numbers.h"
#include "foundation/log.h"
#include "foundation/quoted.h"
#include "foundation/run_mutexes.h"
#include "foundation/str_util.h"
#include "server/core/registration.h"
#include "server/core/server_settings.h"
#include "server/registrar/registrar.h"
#include "server/sip/sip_packet_log.h"
#include "server/transport/branch_id.h"
#include "server/transport/registration_intake.h"
#include "server/transport/send_path.h"

namespace {

const str blanks(" \t\r\n");

void log_registration(const reg_instance& record, int level, const str& text) {
  if (should_log(log_cat_sip, level)) log_add_message_global(log_cat_sip, level, 0, text, empty_str);
  if (record.log_domain > 0 && should_log_domain(log_cat_sip, level, record.log_domain))
    log_add_message_domain(log_cat_sip, level, record.log_domain, text, empty_str);
}

// Keeps a waiting list at its limit: the oldest request goes.
void hold(reg_instance& record, std::vector<sip_message>& list, const sip_message& request, const char* line) {
  list.push_back(request);
  if (list.size() <= registrar_pending_limit) return;
  log_registration(record, 4, str::format(line, fmt_int(static_cast<int32_t>(list.size()))));
  list.erase(list.begin());
}

bool is_web_scheme(const str& text) {
  const str scheme = text.field(0, ':');
  return scheme.equals_cstring("http") || scheme.equals_cstring("https");
}

// The first one counts; a later one wins only when it is https.
void take_web_contact(str& taken, const str& candidate) {
  if (candidate.empty()) return;
  if (taken.empty() || candidate.left(5).equals_cstring("https")) taken = candidate;
}

str web_contact_of(const sip_message& request) {
  str taken;
  for (const str& value : request.get_header_list(str("WWW-Contact"), str(), true, ',')) {
    name_addr entry(value.trim_set(blanks));
    take_web_contact(taken, entry.get_uri().to_string());
  }
  if (!taken.empty()) return taken;
  for (name_addr entry : request.contact) {
    const str scheme = entry.get_uri().get_scheme().to_lower();
    if (scheme.equals_cstring("sip") || scheme.equals_cstring("sips")) continue;
    str text = entry.to_string();
    if (text.left(1).equals_cstring("<")) {
      text = text.substr_from(1);
      if (text.right(1).equals_cstring(">")) text = text.left(text.length() - 1);
    }
    if (is_web_scheme(text)) take_web_contact(taken, text);
  }
  return taken;
}

bool is_active_contact(name_addr& contact) {
  uri& u = contact.get_uri();
  const str scheme = u.get_scheme().to_lower();
  return (scheme.equals_cstring("sip") || scheme.equals_cstring("sips")) &&
         !u.get_parameter(str("expires")).equals_cstring("0");
}

str first_body_text(const sip_message& request) {
  if (request.bodies.empty()) return request.body;
  const sip_body& part = request.bodies[0];
  return part.texts.empty() ? str() : part.texts[0];
}

str transport_and_source(const sip_message& request) {
  return transport_endpoint_to_string(request.transport, request.source);
}

// Whether the device sits behind NAT or keeps an outbound flow; only the
// device's own Via tells, so requests that passed proxies are left alone.
bool detect_flow(const sip_message& request, name_addr& contact) {
  const bool via_test = request.via.size() == 1 ||
                        (request.via.size() > 1 && srv_read_registry(reg_register_via_count).equals_cstring("false"));
  if (!via_test) return false;
  switch (request.transport.value) {
    case 1: {
      const str& via = request.via[0];
      if (!via_parameter(via, str("received")).empty()) return true;
      const str rport = via_parameter(via, str("rport"));
      const str sent_by = via.field_rest_by_set(1, blanks).field(0, ';').trim_set(blanks);
      return !rport.empty() && rport != address_port(sent_by);
    }
    case 2:
    case 3:
      return srv_read_registry(reg_nat_tcp2).is_number() || !contact.get_parameter(str("reg-id")).empty();
    default:
      return false;
  }
}

// What one active contact of the request asks for, worked out before the
// record is touched: nothing of it is kept unless the request is accepted.
struct register_view {
  str event;
  str event_params;
  std::vector<name_addr> route;
  str contacts;
  str expires;
  str instance;
  str supported;
  str proxy_require;
  bool flow = false;
  bool wildcard = false;  // a REGISTER's lone "*": remove every binding
  register_snapshot snapshot;
};

bool is_wildcard(name_addr& contact) { return contact.to_string().equals_cstring("*"); }

register_view view_of(const sip_message& request, name_addr contact, const str& web_contact, const str& user_agent) {
  register_view v;
  const bool subscribe = request.method != method_register;
  const std::vector<name_addr>& via_route = subscribe ? request.record_route : request.path;
  if (subscribe) {
    const str event = request.get_header(str("Event"), str("o"));
    const int32_t semicolon = event.find_char(';');
    v.event = (semicolon >= 0 ? event.left(semicolon) : event).trim_set(blanks).to_lower();
    v.event_params = semicolon >= 0 ? event.substr_from(semicolon + 1).trim_set(blanks) : str();
  }
  v.wildcard = !subscribe && is_wildcard(contact);
  v.route = via_route;
  v.route.push_back(contact);
  // The control side recognises the removal of every binding by the
  // contact text "*" alone: no Path entries in front of it.
  if (!v.wildcard)
    for (name_addr entry : via_route) v.contacts += entry.to_string() + str(",");
  v.contacts += contact.to_string();
  if (subscribe) {
    v.expires = request.expires.empty() ? str("3600") : request.expires;
  } else {
    v.expires = contact.get_parameter(str("expires"));
    if (v.expires.empty()) v.expires = request.expires;
    if (v.expires.empty()) v.expires = str("3600");
    v.instance = contact.get_parameter(str("+sip.instance"));
  }
  v.supported = joined_header_values(request, str("Supported"), str("k"));
  v.proxy_require = joined_header_values(request, str("Proxy-Require"), str());
  v.flow = detect_flow(request, contact);
  if (!subscribe && v.flow) {
    const str nat = srv_read_registry(request.transport.value == 1 ? reg_nat_udp : reg_nat_tcp2);
    if (nat.is_number() && v.expires.to_int() != 0) v.expires = nat;
  }
  // The To tag is the registrar's own and changes with each CSeq: only
  // what the device wrote counts.
  name_addr from = request.from, to = request.to;
  to.set_tag(str());
  v.snapshot = {transport_and_source(request), from.to_string(), to.to_string(), v.contacts, v.event,
                v.event_params, v.instance, web_contact, user_agent, v.supported, v.proxy_require};
  return v;
}

bool lists_path(const str& supported) {
  for (int32_t i = 0;; i++) {
    const str token = supported.field(i, ',').field(0, ';').trim_set(blanks);
    if (token.empty()) return false;
    if (token.equals_nocase_cstring("path")) return true;
  }
}

void post_policy_request(const reg_instance& record, const sip_message& request) {
  name_addr from = request.from, to = request.to;
  out_register_policy_request(request.call_id, transport_and_source(request), from.to_string(), to.to_string(),
                              record.connection_key);
}

void refuse(reg_instance& record, const sip_message& request) {
  sip_message response(404, str("Not Found"), request);
  const int32_t seconds = srv_read_registry(reg_sub_expires).to_int();
  response.add_header(str("Retry-After"), str::str_int(seconds == 0 ? 3600 : seconds));
  response.domain = record.log_domain;
  send_packet(response);
  arm_registration_removal(record, 1);
}

void take_username(reg_instance& record, const sip_message& request) {
  for (const str& value : request.get_header_list(str("Authorization"), str(), false, ',')) {
    if (!record.username.empty()) return;
    record.username = get_list_parameter(value.field_rest_by_set(1, blanks), str("username"), ',');
  }
}

void post_registration(reg_instance& record, const sip_message& request, const register_view& v,
                       const str& web_contact) {
  srv_run_mutex.must_own("handle_register_request", 1);
  name_addr from = request.from, to = request.to;
  register_request_fields f;
  f.connection = record.connection_key;
  f.event = record.event;
  f.from = from.to_string();
  f.to = to.to_string();
  f.call_id = request.call_id;
  f.event_params = record.event_params;
  f.cseq = request.cseq;
  f.expires = v.expires;
  f.contact = v.contacts;
  f.source = request.source;
  f.transport = transport_type::name(request.transport);
  f.instance = v.instance;
  f.www_contact = web_contact;
  f.user_agent = record.user_agent;
  f.supported = v.supported;
  f.proxy_require = v.proxy_require;
  f.body = first_body_text(request);
  f.user_name = record.username;
  out_register_request(f);
}

void handle_contact(reg_instance& record, sip_message& request, name_addr& contact, const str& web_contact) {
  if (request.to.tag().empty()) request.to.set_tag(str::str_int(random_int()));
  if (!record.policy_known) {
    if (record.from.get_uri().to_string().empty()) record.from = request.from;
    if (record.to.get_uri().to_string().empty()) record.to = request.to;
    if (record.call_id.empty()) record.call_id = request.call_id;
    if (record.connection_key.empty()) record.connection_key = request.connection;
    if (!record.policy_requested) {
      post_policy_request(record, request);
      record.policy_requested = true;
    }
    hold(record, record.security_pending, request, "Security has %d pending packets");
    return;
  }
  if (!record.allowed) {
    refuse(record, request);
    return;
  }
  const str header_agent = request.get_header(str("User-Agent"), str());
  const str user_agent = header_agent.empty() ? record.user_agent : header_agent;
  register_view v = view_of(request, contact, web_contact, user_agent);
  const bool refresh = v.snapshot == record.sent_snapshot && v.expires.to_int() > 0;
  // An unchanged refresh from the same source may skip the digest between
  // the periodic checks; anything else proves itself again.
  const bool check = record.auth_countdown == 0 || (record.auth_countdown > 0 && !refresh);
  if (check) {
    if (check_register_request(record, request)) {
      arm_registration_removal(record, 15);
      return;
    }
    arm_registration_removal(record, 1);
    record.auth_countdown = 96 + static_cast<int32_t>(random_range(0, 64));
    record.send_date = true;
    take_username(record, request);
  }
  request.authenticated = true;
  if (record.auth_countdown > 0) record.auth_countdown--;

  // Accepted: the record follows the request.
  if (record.from.get_uri().to_string().empty()) record.from = request.from;
  if (record.to.get_uri().to_string().empty()) record.to = request.to;
  if (record.call_id.empty()) record.call_id = request.call_id;
  record.event = v.event;
  record.event_params = v.event_params;
  // "*" names no way back to the device: the route of its binding stays.
  if (!v.wildcard) record.route = v.route;
  record.connection_key = request.connection;
  registration_source_confirmed(record, request);
  record.user_agent = user_agent;
  if (lists_path(v.supported)) record.path_supported = true;
  record.flow = v.flow;

  if (check || !refresh) {
    hold(record, record.register_pending, request, "%d registration messages pending");
    post_registration(record, request, v, web_contact);
  } else {
    out_register_refresh(request.call_id, request.cseq, v.expires, first_body_text(request), request.source,
                         transport_type::name(request.transport));
    send_register_ok(record, request, subscribe_require_value(request));
  }
  record.sent_snapshot = v.snapshot;
}

}  // namespace

str joined_header_values(const sip_message& request, const str& name, const str& compact) {
  str joined;
  for (const str& value : request.get_header_list(name, compact, true, ',')) {
    if (!joined.empty()) joined += str(",");
    joined += value.trim_set(blanks);
  }
  return joined;
}

void (*handle_register_request_observer)(reg_instance& record, const sip_message& request) = nullptr;

void handle_register_request(reg_instance& record, const sip_message& received) {
  if (handle_register_request_observer) return handle_register_request_observer(record, received);
  sip_message request = received;
  log_sip_rx(request, record.log_domain, -1);
  if (!record.timer.is_armed()) arm_registration_removal(record, 15);
  const str web_contact = web_contact_of(request);
  bool handled = false;
  for (name_addr contact : received.contact) {
    if (!is_active_contact(contact)) continue;
    handle_contact(record, request, contact, web_contact);
    handled = true;
  }
  // A lone "*" (the intake let it through only with Expires 0) removes
  // every binding of the account: it proves itself like any other
  // REGISTER and the control side does the removal.
  if (!handled && request.method == method_register && received.contact.size() == 1) {
    name_addr contact = received.contact[0];
    if (is_wildcard(contact)) {
      handle_contact(record, request, contact, web_contact);
      handled = true;
    }
  }
  // A query of the bindings names no binding to hand over; left
  // unanswered the device would only repeat it.
  if (!handled && request.method == method_register) send_ok_response(record, request);
}
