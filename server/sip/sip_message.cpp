// Construction, header access, the repetition test and the IP
// representation table of sip_message.
#include "server/sip/sip_message.h"

#include <map>
#include <mutex>

#include "bus/setting_numbers.h"
#include "foundation/log.h"
#include "foundation/quoted.h"
#include "server/core/server_settings.h"

const str sip_version("SIP/2.0");
const str method_invite("INVITE"), method_ack("ACK"), method_cancel("CANCEL"), method_bye("BYE"),
    method_prack("PRACK"), method_update("UPDATE"), method_refer("REFER"), method_info("INFO"),
    method_message("MESSAGE"), method_publish("PUBLISH"), method_subscribe("SUBSCRIBE"),
    method_notify("NOTIFY"), method_options("OPTIONS"),
    method_discover("DISCOVER"), method_log("LOG"), method_ping("PING"), method_service("SERVICE");

sip_body::sip_body(const sdp& description) : content_type("application/sdp"), sdps{description} {}

sip_message::sip_message(const str& packet_text) { parse(packet_text); }

sip_message::sip_message(int32_t status_code, const str& reason_text, const sip_message& request)
    : method(sip_version),
      status(status_code),
      reason(reason_text),
      from(request.from),
      to(request.to),
      call_id(request.call_id),
      cseq(request.cseq),
      cseq_method(request.cseq_method),
      max_forwards(0),
      webrtc(request.webrtc),
      port(request.port),
      domain(request.domain),
      rx_logged(request.rx_logged),
      via(request.via),
      record_route(request.record_route),
      path(request.path),
      history_info(request.history_info) {
  connection = request.connection;
}

sip_message::sip_message(const str& method_text, const name_addr& from_value,
                         const name_addr& to_value, const str& call_id_value,
                         const str& cseq_method_value)
    : is_request(true),
      method(method_text),
      from(from_value),
      to(to_value),
      call_id(call_id_value),
      cseq_method(cseq_method_value.empty() ? method_text : cseq_method_value) {}

void sip_message::clear() {
  text.clear();
  body.clear();
  method.clear();
  request_uri = uri();
  status = 0;
  reason.clear();
  from.clear();
  to.clear();
  call_id.clear();
  cseq = 0;
  cseq_method.clear();
  expires.clear();
  via.clear();
  route.clear();
  record_route.clear();
  path.clear();
  history_info.clear();
  contact.clear();
  headers.clear();
  content_type.clear();
  bodies.clear();
  boundary.clear();
}

static bool name_matches(const str& name, const str& want, const str& alt) {
  return name.equals_nocase(want) || (!alt.empty() && name.equals_nocase(alt));
}

str sip_message::get_header(const str& name, const str& alt) const {
  for (const sip_header& h : headers)
    if (name_matches(h.name, name, alt)) return h.value;
  return str();
}

// Fields cut at runs of `sep` (CR and LF also end a field); the cutting of one
// value stops at its first empty field.
static void split_fields(const str& value, char sep, std::vector<str>& out) {
  const char* p = value.data();
  int32_t n = value.length(), i = 0;
  while (true) {
    while (i < n && p[i] == sep) i++;
    int32_t start = i;
    while (i < n && p[i] != sep && p[i] != '\r' && p[i] != '\n') i++;
    if (i == start) return;
    out.push_back(value.substr(start, i - start));
    if (i < n && p[i] != sep) return;
  }
}

std::vector<str> sip_message::get_header_list(const str& name, const str& alt, bool split,
                                              char sep) const {
  std::vector<str> out;
  for (const sip_header& h : headers) {
    if (!name_matches(h.name, name, alt)) continue;
    if (split)
      split_fields(h.value, sep, out);
    else
      out.push_back(h.value);
  }
  return out;
}

std::vector<sip_header> sip_message::get_header_entries(const str& name, const str& alt) const {
  std::vector<sip_header> out;
  for (const sip_header& h : headers)
    if (name_matches(h.name, name, alt)) out.push_back(h);
  return out;
}

static bool is_any(const str& name, const char* a, const char* b = nullptr) {
  return name.equals_nocase_cstring(a) || (b && name.equals_nocase_cstring(b));
}

str sip_message::header_value(const str& name) {
  if (is_any(name, "From", "f")) return from.to_string();
  if (is_any(name, "To", "t")) return to.to_string();
  if (is_any(name, "Call-Id", "i")) return call_id;
  if (is_any(name, "CSeq")) return str::str_unsigned(cseq) + str(" ") + cseq_method;
  if (is_any(name, "Content-Type", "c")) return content_type;
  if (is_any(name, "Expires")) return expires;
  if (is_any(name, "Max-Forwards")) return str::str_int(max_forwards);
  if (is_any(name, "Content-Length", "l") || is_any(name, "Contact", "m") ||
      is_any(name, "Route", "Record-Route") || is_any(name, "Via", "v"))
    return str();
  return get_header(name, str());
}

static void add_uris(std::vector<name_addr>& list, std::vector<str>& out) {
  for (name_addr& n : list) out.push_back(n.get_uri().to_string());
}

std::vector<str> sip_message::header_values(const str& name) {
  static const char* const single[] = {"From",  "f", "To", "t", "Call-Id", "i", "CSeq",
                                       "Content-Type", "c", "Content-Length", "l",
                                       "Expires", "Max-Forwards"};
  for (const char* s : single)
    if (name.equals_nocase_cstring(s)) return {header_value(name)};
  std::vector<str> out;
  if (is_any(name, "Contact", "m")) add_uris(contact, out);
  else if (is_any(name, "Route")) add_uris(route, out);
  else if (is_any(name, "Record-Route")) add_uris(record_route, out);
  else if (is_any(name, "Path")) add_uris(path, out);
  else if (is_any(name, "History-Info")) add_uris(history_info, out);
  else if (is_any(name, "Via", "v")) out = via;
  else if (is_any(name, "Authorization", "Proxy-Authorization"))
    out = get_header_list(name, str(), false, ',');
  else
    out = get_header_list(name, str(), true, ',');
  return out;
}

void sip_message::add_header(const str& name, const str& value) { headers.push_back({name, value}); }

void sip_message::remove_header(const str& name, const str& alt) {
  std::erase_if(headers, [&](const sip_header& h) { return name_matches(h.name, name, alt); });
}

void sip_message::set_header(const str& name, const str& alt, const str& value) {
  remove_header(name, alt);
  add_header(name, value);
}

void sip_message::set_header_values(const str& name, const str& alt,
                                    const std::vector<str>& values) {
  remove_header(name, alt);
  add_header_values(name, values);
}

void sip_message::add_header_values(const str& name, const std::vector<str>& values) {
  for (const str& v : values) add_header(name, v);
}

void sip_message::set_history_info(const std::vector<str>& values) {
  history_info.clear();
  for (const str& v : values) history_info.emplace_back(v);
}

str content_type_base(const str& content_type) {
  int32_t semi = content_type.find_char(';');
  str base = semi < 0 ? content_type : content_type.left(semi);
  return base.trim_set(white_space).to_lower();
}

// The "branch" parameter of a Via entry: looked up after its first ";".
static str via_branch(const str& entry) {
  int32_t semi = entry.find_char(';');
  if (semi < 0) return str();
  return get_list_parameter(entry.substr_from(semi + 1), str("branch"), ';');
}

bool sip_message::same_message(sip_message& other) {
  if (is_request != other.is_request) return false;
  if (!is_request) {
    if (status != other.status || cseq != other.cseq || call_id != other.call_id ||
        cseq_method != other.cseq_method)
      return false;
    if (via.size() != other.via.size()) return false;
    if (via.empty()) {
      if (should_log(log_cat_sip, 2))
        log_add_message_global(log_cat_sip, 2, 0, str("Message without via!"), empty_str);
      return false;
    }
    return via_branch(via[0]) == via_branch(other.via[0]) && from.tag() == other.from.tag() &&
           to.tag() == other.to.tag() &&
           get_header(str("RSeq"), str()) == other.get_header(str("RSeq"), str());
  }
  return request_uri == other.request_uri && via.size() == other.via.size() &&
         route.size() == other.route.size() && call_id == other.call_id &&
         from.tag() == other.from.tag() && to.tag() == other.to.tag() && cseq == other.cseq &&
         cseq_method == other.cseq_method && method == other.method;
}

// The representation table is read by both halves and marked for reload by
// the server's settings handler, so it has a lock of its own.
namespace {
struct ip_table {
  std::mutex lock;
  bool loaded = false;
  std::map<str, str> map;
};
ip_table& representation_table() {
  static ip_table* t = new ip_table();
  return *t;
}

void load_representations(ip_table& t) {
  t.map.clear();
  t.loaded = true;
  str list = srv_read_registry(reg_ip_replacement_list).trim_set(white_space);
  const char* p = list.data();
  int32_t n = list.length(), i = 0;
  while (i < n) {
    while (i < n && p[i] == ' ') i++;
    int32_t start = i;
    while (i < n && p[i] != ' ') i++;
    if (i == start) break;
    str word = list.substr(start, i - start);
    int32_t slash = word.find_char('/');
    if (slash < 0) continue;
    str address = word.left(slash).trim_set(white_space);
    str shown = word.substr_from(slash + 1);
    int32_t next = shown.find_char('/');
    if (next >= 0) shown = shown.left(next);
    shown = shown.trim_set(white_space);
    if (!is_dotted_quad(address) || shown.empty()) continue;
    t.map[address] = shown;
    if (should_log(log_cat_sip, 5))
      log_add_message_global(log_cat_sip, 5, 0,
                             str("SIP IP address representation: ") + address + str(" -> ") + shown,
                             empty_str);
  }
}
}  // namespace

void sip_ip_representation_reload() {
  ip_table& t = representation_table();
  std::lock_guard<std::mutex> hold(t.lock);
  t.loaded = false;
}

str sip_ip_representation(const str& address) {
  ip_table& t = representation_table();
  std::lock_guard<std::mutex> hold(t.lock);
  if (!t.loaded) load_representations(t);
  auto it = t.map.find(address);
  return it == t.map.end() ? address : it->second;
}
