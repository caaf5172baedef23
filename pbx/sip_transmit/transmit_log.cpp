#include "pbx/sip_transmit/transmit_log.h"

#include "bus/post_recording.h"
#include "bus/setting_numbers.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "foundation/log.h"
#include "server/sip/sip_packet_log.h"

std::map<int32_t, sip_log_filter> domain_sip_log_filters;

namespace {

struct log_texts {
  str register_method{"REGISTER"};
  str subscribe{"SUBSCRIBE"};
  str notify{"NOTIFY"};
  str invite{"INVITE"};
  str no{"false"};
  str log_level{"log_level"};
};

const log_texts& texts() {
  static const log_texts* t = new log_texts();
  return *t;
}

bool is_leg(int32_t port) { return port >= 0 && port < 1024; }

// Unlike a domain's filter, the system log counts INVITE and CANCEL outside
// a call leg as other traffic.
int system_setting(const str& method, int32_t port) {
  const log_texts& x = texts();
  if (method == x.register_method) return reg_log_sip_register;
  if (is_leg(port)) return reg_log_sip_dialog;
  if (method == x.subscribe || method == x.notify) return reg_log_sip_subnot;
  return reg_log_sip_other;
}

const sip_log_filter& domain_filter(int32_t domain) {
  auto it = domain_sip_log_filters.find(domain);
  if (it != domain_sip_log_filters.end()) return it->second;
  return domain_sip_log_filters[domain] = parse_sip_log_filter(domains.get(domain, texts().log_level));
}

bool only_blank(const str& text) {
  const char* p = text.data();
  for (int32_t i = 0; i < text.length(); ++i)
    if (p[i] != ' ' && p[i] != '\t' && p[i] != '\r' && p[i] != '\n') return false;
  return true;
}

}  // namespace

void log_sip_packet(int32_t domain, int32_t port, const str& packet, const str& method, const str& direction,
                    const ip_endpoint& local, const ip_endpoint& remote) {
  if (only_blank(packet)) return;  // a keep-alive
  if (is_leg(port)) post_pcap_sip_packet(port, packet, local, remote);
  const bool system = should_log(log_cat_packets, 5);
  const bool in_domain = domain > 0 && should_log_domain(log_cat_packets, 5, domain);
  if (!system && !in_domain) return;
  str line;
  if (system && (ctrl_read_registry(system_setting(method, port)) != texts().no ||
                 sip_watchlist_match(remote.address))) {
    line = str::format("SIP %s %s:", fmt_str(direction), fmt_str(remote.to_string()));
    log_add_message_global(log_cat_packets, 5, 0, line, packet);
  }
  if (in_domain && domain_filter(domain).matches(method, remote, port)) {
    if (line.empty()) line = str::format("SIP %s %s:", fmt_str(direction), fmt_str(remote.to_string()));
    log_add_message_domain(log_cat_packets, 5, domain, line, packet);
  }
}

void log_incoming_invite(int32_t domain, int32_t port, const ip_endpoint& remote, const str& packet) {
  if (!domain_filter(domain).matches(texts().invite, remote, port)) return;
  log_add_message_domain(log_cat_packets, 5, domain,
                         str::format("SIP Rx %s:", fmt_str(remote.to_string())), packet);
}

void forget_domain_sip_log_settings(int32_t domain) { domain_sip_log_filters.erase(domain); }
