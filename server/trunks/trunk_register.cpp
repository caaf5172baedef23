#include "server/trunks/trunk_register.h"

#include "foundation/str_util.h"
#include "foundation/transport_type.h"
#include "server/auth/digest_answer.h"
#include "server/call_port/signalling.h"
#include "server/transport/send_path.h"
#include "server/trunks/trunk.h"
#include "server/trunks/trunk_addresses.h"

const char* const options_allow =
    "REGISTER, OPTIONS, INVITE, ACK, CANCEL, BYE, SUBSCRIBE, NOTIFY, PRACK, REFER, INFO, UPDATE";
const char* const options_accept = "application/sdp, application/simple-message-summary, message/sipfrag";
const char* const firewall_option = "com.nortelnetworks.firewall";

const str& anonymous_party() {
  static const str party("<sip:anonymous@anonymous.invalid>");
  return party;
}

namespace {

const char* const line_ends = " \t\r\n";

str trim_line(const str& text) { return text.trim_set(str(line_ends)); }

// The header values that other_headers may replace, in the order they are
// appended after the extra headers.
struct register_headers {
  str supported, allow, accept, user_agent, require, proxy_require, expires;
};

uri registrar_uri(const str& registrar, const str& user) {
  return uri::uri_from_fields(str("sip"), user, address_host(registrar), address_port(registrar));
}

// Lines of other_headers: known names replace a value, others go out at once.
void apply_other_headers(const trunk& t, register_headers& h, sip_message& request) {
  str lines = t.other_headers;
  while (!lines.empty()) {
    const str line = lines.pop_line();
    const int32_t colon = line.find_char(':');
    if (colon <= 0) continue;
    const str name = trim_line(line.left(colon));
    const str value = trim_line(line.substr_from(colon + 1));
    const str lower = name.to_lower();
    if (lower.equals_cstring("user-agent")) h.user_agent = value;
    else if (lower.equals_cstring("allow")) h.allow = value;
    else if (lower.equals_cstring("accept")) h.accept = value;
    else if (lower.equals_cstring("require")) h.require = value;
    else if (lower.equals_cstring("expires")) h.expires = value;
    else if (lower.equals_cstring("supported")) h.supported = value;
    else request.add_header(name, value);
  }
}

void add_if_set(sip_message& request, const char* name, const str& value) {
  if (!value.empty()) request.add_header(str(name), value);
}

name_addr contact_of(const trunk& t) {
  const bool known = !t.public_address.address.empty() && !is_any_address(t.public_address.address) &&
                     t.public_address.port != 0;
  const str host = known ? ip_adr_to_string(t.public_address.address, true) : str("{x-pre-adr}");
  const str port = t.public_address.port != 0 ? str::str_int(t.public_address.port) : str("{x-pre-port}");
  const bool user_has_domain = t.reg_user.find_char('@') >= 0 &&
                               t.reg_user.find_char('@') + 1 < static_cast<int32_t>(t.reg_user.length());
  const str user = !t.reg_user.empty() && !user_has_domain ? t.reg_user : t.reg_account;
  uri u = uri::uri_from_fields(str("sip"), user, host, port);
  u.set_parameter(str("transport"), str("{x-pre-trans}"));
  u.set_parameter(str("line"), t.line);
  name_addr contact(u);
  if (t.use_uuid && !t.uuid.empty()) {
    // Trunks made by the system keep their uuid as a whole URN already;
    // the bare UUID of older rows gets the URN prefix here, never twice.
    // The value is kept bare: writing the Contact puts it in quotes.
    const bool urn = t.uuid.left(9).equals_nocase_cstring("urn:uuid:");
    contact.set_parameter(str("+sip.instance"), str::format(urn ? "<%s>" : "<urn:uuid:%s>", fmt_str(t.uuid)));
  }
  if (t.contact_hdr.empty()) return contact;
  if (t.contact_hdr.left(1).equals_cstring("<")) return name_addr(t.contact_hdr);
  return name_addr(uri(t.contact_hdr));
}

void log_disabled(const trunk& t) {
  trunk_log(log_cat_trunk, 5, t.domain,
            [&] { return str::format("Trunk %s is disabled. Not sending registration", fmt_str(t.name)); });
}

}  // namespace

name_addr trunk::make_aor() const {
  name_addr aor(registrar_uri(reg_registrar, reg_account));
  if (!reg_display.empty()) aor.set_display_name(reg_display);
  return aor;
}

void trunk::register_if_enabled() {
  if (dis) {
    log_disabled(*this);
    return;
  }
  ensure_dialog_ids();
  public_address.clear();
  send_register();
}

void trunk::send_register() {
  ensure_dialog_ids();
  trusted_found.clear();
  inbound_found.clear();
  // Without an outbound proxy the registrar itself is the carrier's
  // address: it is resolved like any next hop, so that requests from it
  // are known as the trunk's. Only a trunk naming no host at all has
  // nothing to discover.
  if (outbound_proxy.empty() && aadr.empty() && reg_registrar.empty()) {
    trunk_log(log_cat_trunk, 8, domain,
              [&] { return str::format("Trunk %s: no need to send discover message", fmt_str(id)); });
    finish_trusted_address(id);
    return;
  }
  name_addr anonymous(anonymous_party());
  sip_message discover(method_discover, anonymous, anonymous, call_id, method_discover);
  discover.outbound_proxy = outbound_proxy;
  str lines;
  for (const str& piece : split_to_vector(aadr, ' ')) {
    const str entry = trim_line(piece);
    if (!entry.empty()) lines += str::format("discover %s\r\n", fmt_str(entry));
  }
  discover.resolve_preset = lines;
  discover.request_uri = registrar_uri(reg_registrar, str());
  discover.trunk_key = id;
  reg_state = 3;
  trunk_log(log_cat_trunk, 8, domain, [&] {
    return str::format("Trunk %s: sending discover message for %s", fmt_str(id), fmt_str(reg_registrar));
  });
  send_packet(discover);
}

void trunk::send_register_request() {
  if (dis) {
    log_disabled(*this);
    return;
  }
  name_addr from = make_aor();
  from.set_tag(from_tag);
  const name_addr to = make_aor();
  register_headers h;
  h.proxy_require = require;
  h.user_agent = user_agent_value();
  const bool options = type.equals_cstring("options");
  if (options) {
    request = sip_message(method_options, from, to, call_id, method_options);
    h.allow = str(options_allow);
    h.accept = str(options_accept);
  } else {
    request = sip_message(method_register, from, to, call_id, method_register);
    h.supported = str("outbound");
  }
  request.domain = domain;
  apply_other_headers(*this, h, request);
  add_if_set(request, "Supported", h.supported);
  add_if_set(request, "Allow", h.allow);
  add_if_set(request, "Accept", h.accept);
  add_if_set(request, "User-Agent", h.user_agent);
  add_if_set(request, "Require", h.require);
  add_if_set(request, "Proxy-Require", h.proxy_require);
  request.contact.assign(1, contact_of(*this));
  request.expires = !h.expires.empty() ? h.expires : !expires.empty() ? expires : str("3600");
  if (firewall_require) request.add_header(str("Proxy-Require"), str(firewall_option));
  request.outbound_proxy = outbound_proxy;
  if (!outbound_proxy.empty() && uri(outbound_proxy).has_parameter(str("lr")))
    request.route.push_back(name_addr(str::format("<%s>", fmt_str(outbound_proxy))));
  request.request_uri = registrar_uri(reg_registrar, str());
  request.trunk_key = id;
  if (transport_type::is_set(flow_transport))
    request.resolve_preset = str::format("%s %s %d", fmt_str(transport_type::name(flow_transport)),
                                         fmt_str(ip_adr_to_string(flow_address.address, true)),
                                         fmt_int(flow_address.port));
  request.credentials.assign(1, sip_credential{reg_user, reg_pass});
  if (!answer.auth_header_name.empty()) {
    const str value = trunk_authorization_value(*this, method_register, request.request_uri.to_string());
    if (!value.empty()) request.add_header(answer.auth_header_name, value);
  }
  reg_metrics.request_sent(request.request_uri.get_host(), str());
  reg_state = 5;
  trunk_log(log_cat_trunk, 8, domain, [&] {
    return str::format("Trunk %s: Sending registration to %s", fmt_str(name), fmt_str(outbound_proxy));
  });
  send_packet(request);
}
