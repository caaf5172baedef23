#include "server/core/media_stun.h"

#include "foundation/clock.h"
#include "foundation/log.h"
#include "server/call_port/port_table.h"
#include "server/call_port/signalling_standin.h"
#include "server/core/wrtc_dtls.h"
#include "server/media/media_standin.h"
#include "server/media/media_timeouts.h"
#include "server/sip/stun_message.h"

namespace {

constexpr uint32_t magic_cookie = 0x2112A442;

void log_failed_check(const call_port& leg, const char* text) {
  if (should_log(log_cat_media, 9))
    log_add_message_global(log_cat_media, 9, 0, str::format(text, fmt_int(leg.port_index)),
                           str());
  if (leg.domain_id > 0 && should_log_domain(log_cat_media, 9, leg.domain_id))
    log_add_message_domain(log_cat_media, 9, leg.domain_id,
                           str::format(text, fmt_int(leg.port_index)), str());
}

str answer_to(const stun_message& request, const call_port& leg, const ip_endpoint& source) {
  stun_message answer(stun_binding_response, request.transaction_id, true);
  answer.attribute(stun_xor_mapped_address) = xor_mapped_address(source, request.transaction_id);
  answer.attribute(stun_username) = request.attribute(stun_username);
  answer.attribute(stun_ice_controlled) = str("12345678");
  answer.set_key(leg.local_ice_pwd);
  answer.add_fingerprint();
  return answer.encode();
}

str own_check(const stun_message& request, const call_port& leg) {
  stun_message check(stun_binding_request, str(), true);
  check.attribute(stun_username) = leg.ice_ufrag + str(":") + leg.local_ice_ufrag;
  if (!request.attribute(stun_ice_controlled).empty())
    check.attribute(stun_use_candidate) = str("use-candidate");
  check.set_key(leg.ice_pwd);
  check.add_fingerprint();
  return check.encode();
}

void answer_request(call_port& leg, udp_socket& socket, const stun_message& request,
                    const ip_endpoint& source) {
  const str answer = answer_to(request, leg, source);
  const ip_endpoint previous = socket.destination;
  if (previous.empty()) leg.learn_rtp_source(source);
  socket.set_destination(source);
  socket.send(answer);
  const uint64_t sent_at = clock_ns();
  if (leg.capturing()) leg.pcap_add_rtp(answer, leg.local_media_endpoint(), source, sent_at);
  const str check = own_check(request, leg);
  socket.send(check);
  if (leg.capturing()) leg.pcap_add_rtp(check, leg.local_media_endpoint(), source, sent_at);
  if (!previous.empty()) socket.set_destination(previous);
}

// An empty password never verifies: a leg without ICE credentials takes no
// STUN as valid.
bool integrity_holds(const stun_message& message, const call_port& leg) {
  const bool request = (message.type & 0x0110) == 0;
  const str& key = request ? leg.local_ice_pwd : leg.ice_pwd;
  return !key.empty() && message.check_ice_integrity(leg.local_ice_pwd, leg.ice_pwd);
}

}  // namespace

str xor_mapped_address(const ip_endpoint& source, const str& transaction_id) {
  const uint16_t port = static_cast<uint16_t>(source.port ^ (magic_cookie >> 16));
  str mask = u32_be_bytes(magic_cookie);
  int family = 1;
  if (source.address.length() == 16) {
    mask += transaction_id.left(12);
    family = 2;
  }
  return stun_address(family, source.address ^ mask, port);
}

stun_outcome media_stun_check(call_port& leg, udp_socket& socket, const str& datagram,
                              const ip_endpoint& source, uint64_t time) {
  if (datagram.length() < 8 || datagram.at(0) > 1) return stun_outcome::go_on;
  stun_message message;
  const bool parsed = message.parse(datagram, true);
  const bool cookie = stun_has_cookie(datagram);
  const bool fingerprint = parsed && message.check_fingerprint();
  const bool integrity = parsed && integrity_holds(message, leg);
  if (!cookie) {
    log_failed_check(leg, "Port %d: STUN binding has wrong cookie");
    return stun_outcome::go_on;
  }
  if (!fingerprint) {
    log_failed_check(leg, "Port %d: STUN binding fingerprint failed");
    return stun_outcome::go_on;
  }
  if (!integrity) {
    log_failed_check(leg, "Port %d: STUN binding integrity check failed");
    return stun_outcome::go_on;
  }
  const uint32_t type = stun_message_type(datagram);
  // Whoever signs with the ICE passwords is the browser: its DTLS is taken
  // from this source only.
  if (type == stun_binding_request || type == stun_binding_response) leg.ice_source = source;
  if (type == stun_binding_request) {
    answer_request(leg, socket, message, source);
    return stun_outcome::go_on;
  }
  if (type == stun_binding_response && !leg.dtls_start_sent) {
    out_wrtc_dtls(str(), leg.call_id, str("dtlsstart"));
    leg.dtls_start_sent = true;
    if (leg.capturing()) leg.pcap_add_rtp(datagram, leg.local_media_endpoint(), source, time);
    return stun_outcome::leg_done;
  }
  return stun_outcome::go_on;
}
