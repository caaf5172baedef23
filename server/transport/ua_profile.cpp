#include "server/transport/ua_profile.h"

#include <map>

#include "foundation/quoted.h"
#include "foundation/timer.h"
#include "server/core/registration.h"
#include "server/core/sip_packet_messages.h"
#include "server/transport/branch_id.h"

namespace {

constexpr int64_t keep_ns = 30LL * 1000 * 1000 * 1000;

struct ua_profile_subscription {
  sip_message request;  // the last SUBSCRIBE of the MAC, with its To tag
  uri contact;          // the server's own, with address placeholders
  str event;            // the whole Event value
  timer expiry;         // removes the record 30 s after the last SUBSCRIBE
  bool answered = false;  // the control side named the profile
  bool ok_owed = false;   // the 200 to `request` is not sent yet
};

std::map<str, ua_profile_subscription>& subscriptions() {
  static auto* map = new std::map<str, ua_profile_subscription>();
  return *map;
}

uri own_contact() {
  uri u = uri::uri_from_fields(str("sip"), str(), str("{x-pre-adr}"), str("{x-pre-port}"));
  u.set_parameter(str("transport"), str("{x-pre-trans}"));
  return u;
}

void send_ok(const ua_profile_subscription& record, const sip_message& subscribe) {
  sip_message ok(200, str("Ok"), subscribe);
  ok.contact.clear();
  ok.contact.push_back(name_addr(record.contact));
  out_sip_send(0, -1, subscribe.connection, subscribe.source, ok.write(str("udp")), subscribe.cseq_method, 0, true);
}

void send_notify(ua_profile_subscription& record, const str& url) {
  sip_message& s = record.request;
  sip_message n(method_notify, s.to, s.from, s.call_id, method_notify);
  n.cseq = 1;
  n.request_uri = s.contact[0].get_uri();
  n.contact.push_back(name_addr(record.contact));
  n.add_header(str("Subscription-State"), str("terminated;reason=timeout"));
  n.add_header(str("Event"), record.event);
  n.bodies.push_back(sip_body(url, str("application/url")));
  n.content_type = str("application/url");
  n.via.push_back(str::format("SIP/2.0/UDP %s:%s;branch=%s", fmt_str(record.contact.get_host()),
                              fmt_str(record.contact.get_port()), fmt_str(branch_id(n))));
  out_sip_send(0, -1, s.connection, s.source, n.write(str("udp")), method_notify, 0, true);
}

}  // namespace

bool ua_profile_request(sip_message& request) {
  const str event = request.get_header(str("Event"), str("o"));
  const int32_t semicolon = event.find_char(';');
  const str type = (semicolon >= 0 ? event.left(semicolon) : event).trim_set(str(" \t\r\n")).to_lower();
  if (!type.equals_cstring("ua-profile")) return false;
  const str user = request.request_uri.user_or_number();
  if (user.length() < 12) return false;
  const str mac = user.right(12).to_upper();
  out_ua_profile(ip_adr_to_string(request.source.address, true), mac,
                 get_list_parameter(event, str("vendor"), ';'), get_list_parameter(event, str("model"), ';'),
                 get_list_parameter(event, str("version"), ';'));
  ua_profile_subscribe(mac, request, event);
  return true;
}

void ua_profile_subscribe(const str& mac, const sip_message& request, const str& event) {
  ua_profile_subscription& record = subscriptions()[mac];
  record.request = request;
  record.expiry.callback(sip_timer_queue, keep_ns, callback_argument(ua_profile_expire, mac));
  record.event = event;
  record.contact = own_contact();
  record.ok_owed = !record.answered;
  if (record.answered) send_ok(record, request);
}

void (*ua_profile_notify_observer)(const str& mac, const str& url, bool to_contact) = nullptr;

void ua_profile_notify(const str& mac, const str& url, bool to_contact) {
  if (ua_profile_notify_observer) return ua_profile_notify_observer(mac, url, to_contact);
  // A phone's Contact must not steer the NOTIFY to a third party.
  (void)to_contact;
  auto it = subscriptions().find(mac);
  if (it == subscriptions().end()) return;
  ua_profile_subscription& record = it->second;
  record.answered = true;
  if (record.ok_owed) {
    record.ok_owed = false;
    send_ok(record, record.request);
  }
  if (record.request.contact.empty()) return;
  send_notify(record, url);
}

void ua_profile_expire(const str& mac) {
  const str key = mac;  // the timer's own copy dies with the record
  subscriptions().erase(key);
}

bool ua_profile_known(const str& mac) { return subscriptions().count(mac) > 0; }
