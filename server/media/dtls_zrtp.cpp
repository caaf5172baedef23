// DTLS and ZRTP on a leg's RTP socket: the two kinds of datagram there that
// are not the leg's own media.
//
// DTLS records of a browser leg go up to the control side, which runs the
// handshake and sends back the records to transmit and, at its end, the
// SRTP keys. Only a DTLS leg (one with ICE credentials) takes them, and only
// from the source that passed its ICE checks: anyone else's records would
// be a handshake of a stranger, whose keys the leg would then trust.
//
// ZRTP (RFC 6189) is end to end between the phones; the system relays it
// untouched, and once the phones have confirmed their ZRTP session it
// relays all their media untouched, encrypted with keys it does not have.
// Confirm2/Conf2ACK and GoClear/ClearACK switch that relay, but only from
// the leg's accepted source: otherwise a stray datagram could turn a
// leg's media processing off.
//
// Neither kind ever moves the leg's media destination: they are not
// authenticated media. Media thread, srv_run_mutex held.
#include <cstring>

#include "server/call_port/call_port.h"
#include "server/call_port/port_log.h"
#include "server/core/wrtc_dtls.h"

namespace {

constexpr unsigned char zrtp_cookie[4] = {0x5A, 0x52, 0x54, 0x50};  // "ZRTP"

// The ZRTP message type of bytes 16-23: +1 switches the relay on, -1 off,
// 0 neither (any other type, another cookie, a short datagram).
int zrtp_switch(const str& datagram) {
  if (datagram.length() < 24 || datagram.at(0) != 0x10) return 0;
  const char* bytes = datagram.data();
  if (std::memcmp(bytes + 4, zrtp_cookie, 4) != 0) return 0;
  const char* type = bytes + 16;
  if (std::memcmp(type, "Confirm2", 8) == 0 || std::memcmp(type, "Conf2ACK", 8) == 0) return 1;
  if (std::memcmp(type, "GoClear ", 8) == 0 || std::memcmp(type, "ClearACK", 8) == 0) return -1;
  return 0;
}

// The source the leg has accepted media from: the learned RTP source, or
// before any the address the peer's SDP gave.
bool from_accepted_source(const call_port& leg, const ip_endpoint& source) {
  if (!leg.rtp_source.empty()) return !(source != leg.rtp_source);
  return !leg.sdp_rtp_dest.empty() && !(source != leg.sdp_rtp_dest);
}

}  // namespace

void call_port::post_dtls_record(const str& record, const ip_endpoint& source) {
  if (local_ice_pwd.empty() || ice_source.empty() || source != ice_source) {
    if (port_should_log(log_cat_media, 8, domain_id))
      port_log(log_cat_media, 8, domain_id,
               str::format("Port %d: Ignoring DTLS from %s", fmt_int(port_index), fmt_str(source.to_string())));
    return;
  }
  out_wrtc_dtls(record, call_id, str("dtlsinput"));
}

void call_port::inspect_zrtp(const str& datagram, const ip_endpoint& source) {
  const int change = zrtp_switch(datagram);
  if (change == 0 || zrtp_relay == (change > 0)) return;
  if (!from_accepted_source(*this, source)) {
    if (port_should_log(log_cat_media, 6, domain_id))
      port_log(log_cat_media, 6, domain_id,
               str::format("Port %d: Ignoring ZRTP %s from %s", fmt_int(port_index),
                           fmt_str(datagram.substr(16, 8)), fmt_str(source.to_string())));
    return;
  }
  zrtp_relay = change > 0;
}
