#include "pbx/sip_transmit/sip_render.h"

#include <map>

#include "bus/setting_numbers.h"
#include "db/settings/registry.h"
#include "foundation/log.h"
#include "foundation/run_mutexes.h"
#include "foundation/encoding.h"
#include "foundation/str_util.h"

namespace {

struct representation_table {
  bool loaded = false;
  str setting;                // the text the table was built from
  std::map<str, str> shown;   // dotted IPv4 text -> what is shown instead
};

representation_table& table() {
  static representation_table* t = new representation_table();
  return *t;
}

struct render_texts {
  str tls{"tls"};
  str alias{";alias"};
  str ip4{"IP4"};
  str ip6{"IP6"};
};

const render_texts& texts() {
  static const render_texts* t = new render_texts();
  return *t;
}

// The configured bind address of the local address's family, when one is
// set and is not the any address; otherwise the local address.
str session_address(const str& local) {
  const bool v6 = local.length() == 16;
  str text = ctrl_read_registry(v6 ? reg_port_bind6 : reg_port_bind4).trim_set(white_space);
  if (text.empty()) return local;
  if (!v6 && !is_dotted_quad(text)) return local;
  str bind = parse_ip_adr(text);
  if (bind.length() != local.length() || is_any_address(bind)) return local;
  return bind;
}

}  // namespace

void load_address_representations() {
  representation_table& t = table();
  t.loaded = true;
  t.setting = ctrl_read_registry(reg_ip_replacement_list);
  t.shown.clear();
  str list = t.setting.trim_set(white_space);
  for (const str& entry : split_str(list, ' ')) {
    if (entry.empty()) continue;
    std::vector<str> parts = split_str(entry, '/');
    if (parts.size() < 2 || !is_dotted_quad(parts[0]) || parts[1].empty()) continue;
    t.shown[parts[0]] = parts[1];
    if (should_log(log_cat_sip, 5))
      log_add_message_global(log_cat_sip, 5, 0,
                             str::format("SIP IP address representation: %s -> %s", fmt_str(parts[0]),
                                         fmt_str(parts[1])),
                             empty_str);
  }
}

namespace {

// The table as the setting reads now.
const representation_table& current_table() {
  representation_table& t = table();
  if (!t.loaded || ctrl_read_registry(reg_ip_replacement_list) != t.setting) load_address_representations();
  return t;
}

const str& shown_as(const representation_table& t, const str& address) {
  if (t.shown.empty()) return address;
  auto it = t.shown.find(address);
  return it == t.shown.end() ? address : it->second;
}

}  // namespace

str sip_address_representation(const str& address) { return shown_as(current_table(), address); }

sip_render_values sip_render_values_for(const ip_endpoint& local, const str& transport) {
  // The bind addresses are control-side settings.
  ctrl_run_mutex.must_own("insert_replacement", 1);
  const render_texts& x = texts();
  sip_render_values v;
  const representation_table& t = current_table();
  const bool v6 = local.address.length() == 16;
  v.transport = transport;
  // Only dotted IPv4 texts have a representation; IPv6 is written in brackets.
  const str text = ip_adr_to_string(local.address, false);
  v.address = v6 ? ip_adr_to_string(local.address, true) : shown_as(t, text);
  v.port = str::str_int(local.port);
  if (transport == x.tls) v.alias = x.alias;
  const str session = session_address(local.address);
  if (session == local.address)
    v.sdp_address = v6 ? text : v.address;
  else
    v.sdp_address = shown_as(t, ip_adr_to_string(session, false));
  v.ip_version = v6 ? x.ip6 : x.ip4;
  return v;
}

str insert_replacement(const str& text, const ip_endpoint& local, const str& media_port, const str& transport) {
  if (text.find_char('{') < 0) return text;
  return fill_sip_placeholders(text, sip_render_values_for(local, transport), media_port.to_int());
}

str render_sip_packet(const str& packet_fields, const ip_endpoint& local, const str& media_port,
                      const str& transport, str& method) {
  return render_sip_packet(packet_fields, sip_render_values_for(local, transport), media_port.to_int(), method);
}
