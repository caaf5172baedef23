#include "server/sip/sip_reception.h"

#include <set>

#include "bus/setting_numbers.h"
#include "foundation/log.h"
#include "server/access_list.h"
#include "server/call_port/port_table.h"
#include "server/call_port/signalling_standin.h"
#include "server/media/media_standin.h"
#include "server/media/media_timeouts.h"
#include "server/core/server_tables_standin.h"
#include "server/core/sip_packet_messages.h"
#include "server/registrar/reg_instance.h"
#include "server/core/server_settings.h"
#include "server/sip/sip_packet_log.h"
#include "server/transport/request_routing.h"
#include "server/transport/response_routing.h"
#include "server/transport/routing_log.h"
#include "server/transport/send_path.h"
#include "server/transport/pending_packet.h"
#include "server/trunks/find_trunk.h"

uint64_t sip_packets_received = 0;

namespace {

const str blanks(" \t\r\n");

// The blocked user-agent tokens and the setting text they were built from.
std::set<str>& blocked_agents() {
  static std::set<str>* set = new std::set<str>();
  return *set;
}
str& blocked_agents_source() {
  static str* text = new str();
  return *text;
}

str address_text(const ip_endpoint& source) { return ip_adr_to_string(source.address, true); }

transport_type transport_of(const str& name) {
  transport_type t;
  if (name.equals_cstring("udp")) t.value = 1;
  else if (name.equals_cstring("tcp")) t.value = 2;
  else if (name.equals_cstring("tls")) t.value = 3;
  return t;
}

// Words of the setting: blanks separate, double quotes group, a backslash
// takes the next character literally.
std::set<str> agent_tokens(const str& text) {
  std::set<str> tokens;
  str token;
  bool quoted = false;
  for (int32_t i = 0; i < text.length(); i++) {
    char c = static_cast<char>(text.at(i));
    if (c == '\\') {
      if (++i < text.length()) token.append_char(static_cast<char>(text.at(i)));
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ' ' && !quoted) {
      if (!token.empty()) tokens.insert(token);
      token.clear();
    } else {
      token.append_char(c);
    }
  }
  if (!token.empty()) tokens.insert(token);
  return tokens;
}

void refresh_blocked_agents() {
  str text = srv_read_registry(reg_blacklist_user_agent);
  if (text == blocked_agents_source()) return;
  blocked_agents() = agent_tokens(text);
  blocked_agents_source() = text;
  log_system(log_cat_sip, 5, [] {
    str list;
    for (const str& token : blocked_agents()) {
      if (!list.empty()) list.append_char(' ');
      list += str("\"") + token + str("\"");
    }
    return str::format("Ignore traffic from user-agents %s", fmt_str(list));
  });
}

// True when the request's user agent is blocked (and logged).
bool user_agent_blocked(const sip_message& request) {
  str token = request.get_header(str("User-Agent"), str());
  int32_t cut = token.find_char(' ');
  if (cut >= 0) token = token.left(cut);
  cut = token.find_char('/');
  if (cut >= 0) token = token.left(cut);
  if (token.empty()) return false;
  refresh_blocked_agents();
  if (!blocked_agents().count(token)) return false;
  log_system(log_cat_sip, 9, [&] {
    return str::format("Traffic from %s ignored because of user-agent %s", fmt_str(address_text(request.source)),
                       fmt_str(token));
  });
  return true;
}

bool domain_known(const sip_message& request) {
  if (srv_domain_names.count(str("localhost"))) return true;
  uri target = request.request_uri;
  if (srv_domain_names.count(target.get_host())) return true;
  return !find_trunk(request, true).empty();
}

// True when the request is for no domain of this system (and logged).
bool wrong_domain(const sip_message& request) {
  if (!srv_read_registry(reg_ignore_wrong_domain).equals_cstring("true")) return false;
  if (domain_known(request) || known_call_id(request)) return false;
  log_system(log_cat_sip, 9, [&] {
    uri target = request.request_uri;
    return str::format("Traffic from %s ignored because domain %s was not found",
                       fmt_str(address_text(request.source)), fmt_str(target.get_host()));
  });
  return true;
}

bool is_keep_alive(const sip_message& request, const str& transport_name) {
  if (request.via.empty()) return false;
  if (request.method == method_ping) return true;
  return request.method == method_notify &&
         request.get_header(str("Event"), str("o")).equals_nocase_cstring("keep-alive") &&
         transport_name.equals_nocase_cstring("udp");
}

void answer_keep_alive(const sip_message& request, const str& transport_name) {
  sip_message answer(200, str("Keep Alive"), request);
  str packet = answer.write(transport_name);
  out_sip_send(0, -1, request.connection, request.source, packet, request.cseq_method, 0, false);
}

void find_call_port(sip_message& message) {
  name_addr from = message.from, to = message.to;
  str local = message.is_request ? to.tag() : from.tag();
  str remote = message.is_request ? from.tag() : to.tag();
  message.port = find_port(message.call_id, local, remote, false);
}

}  // namespace

void (*sip_receive_observer)(const str& connection, const str& packet, const ip_endpoint& source,
                             const ip_endpoint& local, const str& transport, const str& trunk) = nullptr;

void sip_receive(const str& connection, const str& text, const ip_endpoint& source, const ip_endpoint& local,
                 const str& transport, const str& trunk_key) {
  if (sip_receive_observer) return sip_receive_observer(connection, text, source, local, transport, trunk_key);
  if (text.empty()) {
    sip_connection_closed(connection, source);
    return;
  }
  if (text.length() <= 4) return;
  const bool websocket = transport.equals_cstring("ws");
  const str transport_name = websocket ? str("tls") : transport;
  const int32_t access = access_check(source, transport_name.equals_cstring("udp") ? 1 : 2);
  if (access < 0) {
    log_system(log_cat_sip, 9, [&] { return str::format("Traffic from %s ignored", fmt_str(address_text(source))); });
    return;
  }
  sip_message message;
  message.transport = transport_of(transport_name);  // before parsing: UDP bodies may lack a length
  message.parse(text);
  message.source = source;
  message.local = local;
  message.connection = connection;
  message.authenticated = websocket;
  message.webrtc = websocket;
  message.trunk_key = trunk_key;
  sip_packets_received++;
  find_call_port(message);
  log_sip_rx_system(message);
  if (message.is_request) {
    if (user_agent_blocked(message)) return;
    if (access == 0 && wrong_domain(message)) return;
    if (is_keep_alive(message, transport_name)) {
      answer_keep_alive(message, transport_name);
      return;
    }
  }
  if (call_port* port = call_port_at(message.port)) {
    log_sip_rx(message, port->domain_id, message.port);
    port->pcap_add_sip(text, source, local);
  }
  if (message_repetition(message)) {
    log_system(log_cat_sip, 9, [] { return str("Message repetition, packet dropped"); });
    return;
  }
  if (!message.is_request) {
    travel_backward(message);
    return;
  }
  add_via_received(message, source);
  travel_forward(message);
}

void sip_connection_closed(const str& connection, const ip_endpoint& source) {
  const int32_t colon = connection.find_char(':');
  const str word = colon >= 0 ? connection.left(colon) : connection;
  if (!word.equals_cstring("tcp") && !word.equals_cstring("tls")) return;
  log_system(log_cat_sip, 7, [&] { return str::format("Connection from %s closed", fmt_str(source.to_string())); });
  const str key = word + str(":") + source.to_string();
  std::set<str> call_ids;
  auto range = ipadr2regs.equal_range(key);
  for (auto it = range.first; it != range.second; ++it) call_ids.insert(it->second);
  for (const str& call_id : call_ids) {
    auto r = reg_ins.find(call_id);
    if (r != reg_ins.end())
      log_for_domain(log_cat_register, 5, r->second.log_domain, [&] {
        return str::format("Registration %s closed connection, removing it", fmt_str(call_id));
      });
    remove_registration(call_id);
  }
}

bool known_call_id(const sip_message& message) {
  return reg_ins.count(message.call_id) > 0 || callid_ports.count(message.call_id) > 0;
}

namespace {

// Parameters split at ';' outside double quotes, each trimmed; the walk
// ends at the first empty one.
std::vector<str> via_parameters(const str& text) {
  std::vector<str> out;
  int32_t start = 0;
  bool quoted = false;
  auto take = [&](int32_t end) {
    str piece = text.substr(start, end - start).trim_set(blanks);
    start = end + 1;
    if (piece.empty()) return false;
    out.push_back(piece);
    return true;
  };
  for (int32_t i = 0; i < text.length(); i++) {
    char c = static_cast<char>(text.at(i));
    if (quoted) {
      if (c == '\\') i++;
      else if (c == '"') quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ';' && !take(i)) {
      return out;
    }
  }
  take(text.length());
  return out;
}

bool sent_by_differs(const str& host, const str& address) {
  if (host.at(0) == '[') {
    int32_t end = host.find_char(']');
    str inner = end > 0 ? host.substr(1, end - 1) : host.substr_from(1);
    return !inner.equals_nocase(address);
  }
  int32_t colon = host.find_char(':');
  return (colon >= 0 ? host.left(colon) : host) != address;
}

}  // namespace

void add_via_received(sip_message& message, const ip_endpoint& source) {
  if (message.via.empty()) return;
  const str address = ip_adr_to_string(source.address, false);
  const str port = str::str_int(source.port);
  str via = message.via[0];
  const str rest = via.field_rest(2, '/').trim_set(blanks);
  const str after = rest.field_rest_by_set(1, blanks);  // sent-by and parameters
  const int32_t semicolon = after.find_char(';');
  const str sent_by = semicolon >= 0 ? after.left(semicolon) : after;
  const bool differs = sent_by_differs(sent_by.trim_set(blanks), address);
  bool rport = false;
  str params;
  if (semicolon >= 0) {
    for (const str& p : via_parameters(after.substr_from(semicolon + 1).trim_set(blanks))) {
      int32_t eq = p.find_char('=');
      if ((eq >= 0 ? p.left(eq) : p).equals_cstring("rport")) {
        rport = true;
        params += str(";rport=") + port;
      } else {
        params += str(";") + p;
      }
    }
  }
  if (rport) via = via.field(0, ' ') + str(" ") + sent_by + params;
  if (!rport && differs && source.address.length() == 4) via += str(";rport=") + port;
  if (differs) {
    via += str(";received=") + address;
    message.received = address;
  }
  if (rport || differs) message.via[0] = via;
}

uri local_placeholder_uri(const str& connection) {
  uri u = uri::uri_from_fields(str("sip"), str(), str("{x-pre-adr}"), str("{x-pre-port}"));
  const int32_t colon = connection.find_char(':');
  if (!(colon >= 0 ? connection.left(colon) : connection).equals_cstring("udp"))
    u.set_parameter(str("transport"), str("{x-pre-trans}"));
  return u;
}
