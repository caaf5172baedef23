#include "server/sip/sip_packet_log.h"

#include <vector>

#include "bus/setting_numbers.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "server/core/server_tables_standin.h"
#include "server/core/server_settings.h"

str (*ctrl_watchlist_setting)() = nullptr;

namespace {

const str false_text("false");

// One copy of the watch list: the setting text last seen and its addresses.
struct watchlist_cache {
  str text;
  std::vector<str> addresses;  // raw; a piece that is no address literal is left out

  bool match(const str& setting, const str& address) {
    if (setting != text) {
      text = setting;
      addresses.clear();
      for (const str& piece : split_to_pieces(setting)) {
        str a = address_literal(piece);
        if (!a.empty()) addresses.push_back(a);
      }
    }
    for (const str& a : addresses)
      if (a == address) return true;
    return false;
  }

  static std::vector<str> split_to_pieces(const str& setting) {
    std::vector<str> pieces;
    int32_t start = 0;
    for (int32_t i = 0; i <= setting.length(); i++) {
      if (i == setting.length() || setting.at(i) == ' ') {
        if (i > start) pieces.push_back(setting.substr(start, i - start));
        start = i + 1;
      }
    }
    return pieces;
  }

  // The raw address of an IPv4 or IPv6 literal (brackets allowed); empty
  // for host names and anything else, which the parser would read as 0.0.0.0.
  static str address_literal(const str& piece) {
    str bare = piece;
    if (bare.length() > 2 && bare.at(0) == '[' && bare.at(bare.length() - 1) == ']')
      bare = bare.substr(1, bare.length() - 2);
    if (bare.contains_char(':')) return parse_ip_adr(bare);  // empty when not a valid literal
    return is_dotted_quad(bare) ? parse_ip_adr(bare) : str();
  }
};

int kind_setting(sip_traffic_kind kind) {
  switch (kind) {
    case sip_traffic_register: return reg_log_sip_register;
    case sip_traffic_dialog: return reg_log_sip_dialog;
    case sip_traffic_subscribe: return reg_log_sip_subnot;
    case sip_traffic_other: break;
  }
  return reg_log_sip_other;
}

str rx_line(const sip_message& message) {
  return str::format("SIP Rx %s:", fmt_str(message.source.to_string()));
}

}  // namespace

sip_traffic_kind sip_traffic_kind_of(const str& cseq_method, int32_t port) {
  if (cseq_method == method_register) return sip_traffic_register;
  if (cseq_method == method_invite || cseq_method == method_cancel || (port >= 0 && port < 1024))
    return sip_traffic_dialog;
  if (cseq_method == method_subscribe || cseq_method == method_notify) return sip_traffic_subscribe;
  return sip_traffic_other;
}

void log_sip_rx_system(const sip_message& message) {
  if (!should_log(log_cat_packets, 5)) return;
  int setting = kind_setting(sip_traffic_kind_of(message.cseq_method, message.port));
  if (srv_read_registry(setting) == false_text && !srv_sip_watchlist_match(message.source.address)) return;
  log_add_message_global(log_cat_packets, 5, 0, rx_line(message), message.text);
}

void log_sip_rx(sip_message& message, int32_t domain, int32_t port) {
  if (domain == 0 || message.no_rx_log) return;
  message.domain = domain;
  if (message.rx_logged) return;
  message.rx_logged = true;
  auto filter = srv_domain_sip_filters.find(domain);
  if (filter == srv_domain_sip_filters.end()) return;
  if (!filter->second.matches(message.cseq_method, message.source, port)) return;
  if (!should_log_domain(log_cat_packets, 5, domain)) return;
  log_add_message_domain(log_cat_packets, 5, domain, rx_line(message), message.text);
}

bool srv_sip_watchlist_match(const str& address) {
  static watchlist_cache* cache = new watchlist_cache();
  return cache->match(srv_read_registry(reg_log_sip_watchlist), address);
}

bool sip_watchlist_match(const str& address) {
  static watchlist_cache* cache = new watchlist_cache();
  return cache->match(ctrl_watchlist_setting ? ctrl_watchlist_setting() : str(), address);
}

