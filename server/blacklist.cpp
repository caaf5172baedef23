// Counters and failure records in ordered maps keyed by address bytes; the
// failure records expire lazily, oldest first, at each new event.
#include "server/blacklist.h"

#include "bus/setting_numbers.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/profiler.h"
#include "server/access_list.h"
#include "server/control_settings.h"
#include "server/sip/sip_message.h"

std::map<str, connection_counter> accept_sip_tcp;
std::map<str, connection_counter> accept_http;
std::map<str, failure_record> authentication_failures;
std::multimap<uint64_t, str> authentication_list;

namespace {

void no_notification(const str&, const str&, const str&) {}

int32_t setting_int(int index) { return read_listener_setting(index).to_int(); }
uint32_t setting_unsigned(int index) { return read_listener_setting(index).to_unsigned(); }

// Service 2 keeps its own counters and list; every other value is HTTP.
int32_t service_of(int32_t service) { return service == access_sip_tcp ? access_sip_tcp : access_http; }

std::map<str, connection_counter>& counters_of(int32_t service) {
  return service_of(service) == access_sip_tcp ? accept_sip_tcp : accept_http;
}

void name_callbacks() {
  static const bool named =
      (set_callback_name(clear_sip_tcp, "clear_sip_tcp"), set_callback_name(clear_http, "clear_http"), true);
  (void)named;
}

str failure_key(const ip_endpoint& endpoint) {
  const uint8_t port[2] = {static_cast<uint8_t>(endpoint.port >> 8), static_cast<uint8_t>(endpoint.port)};
  return endpoint.address + str(port, 2);
}

bool white_listed(const str& address, int32_t service) {
  const std::map<str, int32_t>& white = service_of(service) == access_sip_tcp ? white_ports_sip_tcp : white_ports_http;
  mutex_guard guard(access_list_mutex, "count_connection");
  auto it = white.find(address);
  return it != white.end() && it->second > 0;
}

bool host_listed(const str& address, int32_t service) {
  const access_map& list = service_of(service) == access_sip_tcp ? auto_sip_tcp : auto_http;
  mutex_guard guard(access_list_mutex, "count_connection");
  return list.find(ip_prefix::host_and_port(ip_endpoint(address, 0)).host()) != list.end();
}

int32_t host_mask(const str& address) { return address.length() == 16 ? 128 : 32; }

void announce(const str& text, const str& body, const str& extra) {
  if (should_log(log_cat_app, 4)) log_add_message_global(log_cat_app, 4, 0, body, extra);
  blacklist_notification(str::format("Address %s has been blacklisted", fmt_str(text)), body, extra);
}

int32_t minutes_of(int32_t seconds) { return (seconds + 30) / 60; }

// The black entry's comment for a failure reported with a SIP packet:
// method or status, then the From user and host.
str sip_comment(const str& packet, const str& label) {
  sip_message message;
  message.parse(packet);
  uri& from = message.from.get_uri();
  if (from.is_empty()) return label;  // not a SIP message
  str what;
  if (message.is_request && !message.method.empty())
    what = message.method;
  else if (!message.is_request && message.status > 0)
    what = str::str_int(message.status);
  else
    return label;
  return str::format("%s %s@%s", fmt_str(what), fmt_str(from.user_or_number()), fmt_str(from.get_host()));
}

void blacklist_after_failures(const ip_endpoint& endpoint, int32_t service, const str& extra, const str& comment) {
  if (endpoint.address.empty() || is_any_address(endpoint.address)) return;
  if (access_check(endpoint, service) != 0) return;
  const int32_t duration = setting_int(reg_blacklist_expires);
  access_list_add(endpoint, host_mask(endpoint.address), false, service, duration, comment);
  const str body = str::format(
      "The IP address %s has been blacklisted for %d minutes because there were %d unsuccessful authentication "
      "attempts.",
      fmt_str(endpoint.to_string()), fmt_int(minutes_of(duration)), fmt_int(setting_int(reg_blacklist_attempts)));
  announce(endpoint.to_string(), body, extra);
}

// Removes the records whose period has passed, oldest first. An item only
// removes the record it was made for: a record made again for the same key
// after a forgotten one keeps its own life.
void expire_failures(uint64_t now, int32_t period_ms) {
  while (!authentication_list.empty()) {
    auto oldest = authentication_list.begin();
    const int64_t age_ms = (static_cast<int64_t>(now - oldest->first) + 500000) / 1000000;
    if (age_ms < period_ms) return;
    auto record = authentication_failures.find(oldest->second);
    if (record != authentication_failures.end() && record->second.first == oldest->first)
      authentication_failures.erase(record);
    authentication_list.erase(oldest);
  }
}

}  // namespace

void (*blacklist_notification)(const str& subject, const str& body, const str& extra) = no_notification;

void count_connection(const ip_endpoint& endpoint, int32_t service, int32_t weight) {
  const uint32_t threshold = setting_unsigned(reg_blacklist_conthres);
  if (threshold == 0) return;
  const str& address = endpoint.address;
  if (white_listed(address, service)) {
    drop_connection_counter(address, service);
    return;
  }
  name_callbacks();
  connection_counter& counter = counters_of(service)[address];
  counter.count += static_cast<uint32_t>(weight);
  const uint32_t window = setting_unsigned(reg_blacklist_contdur);
  counter.clear.callback(ctrl_timer_queue, seconds_to_ns(static_cast<int>(window)),
                         callback_argument(service_of(service) == access_sip_tcp ? clear_sip_tcp : clear_http, address));
  if (counter.count < threshold) return;
  if (host_listed(address, service)) return;
  const int32_t duration = setting_int(reg_blacklist_expires);
  access_list_add(ip_endpoint(address, 0), host_mask(address), false, service_of(service), duration,
                  str("Connection"));
  const str text = ip_adr_to_string(address, true);
  const str body = str::format(
      "The IP address %s has been blacklisted for %d minutes because there were %d unsuccessful connections.",
      fmt_str(text), fmt_int(minutes_of(duration)), fmt_int(static_cast<int>(threshold)));
  announce(text, body, str());
}

void connection_counter_clear(const ip_endpoint& endpoint, int32_t service) {
  drop_connection_counter(endpoint.address, service);
}

void drop_connection_counter(const str& address, int32_t service) { counters_of(service).erase(address); }

void authentication_failed(uint64_t now, const ip_endpoint& endpoint, int32_t weight, int32_t service,
                           const str& label, const str& extra) {
  const str key = failure_key(endpoint);
  expire_failures(now, setting_int(reg_blacklist_period));
  auto found = authentication_failures.find(key);
  if (found == authentication_failures.end()) {
    authentication_failures[key] = failure_record{now, weight};
    authentication_list.emplace(now, key);
    return;
  }
  failure_record& record = found->second;
  if (record.score < 0) return;
  record.score += weight;
  if (record.score < setting_int(reg_blacklist_attempts) * 16) return;
  record.score = -1;
  const str comment = label.equals_cstring("SIP") ? sip_comment(extra, label) : label;
  blacklist_after_failures(endpoint, service, extra, comment);
}

void forget_authentication_failure(const ip_endpoint& endpoint) {
  authentication_failures.erase(failure_key(endpoint));
}

void clear_sip_tcp(const str& address) {
  profiling_scope scope(str("Clear SIP/TCP"));
  accept_sip_tcp.erase(address);
}

void clear_http(const str& address) {
  profiling_scope scope(str("Clear HTTP"));
  accept_http.erase(address);
}

void blacklist_clear() {
  accept_sip_tcp.clear();
  accept_http.clear();
  authentication_failures.clear();
  authentication_list.clear();
}
