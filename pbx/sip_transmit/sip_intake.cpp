#include "pbx/sip_transmit/sip_intake.h"

#include <cstring>

#include "bus/post_sip.h"
#include "bus/setting_numbers.h"
#include "db/settings/registry.h"
#include "foundation/clock.h"
#include "foundation/encoding.h"
#include "foundation/log.h"
#include "foundation/profiler.h"
#include "server/access_list.h"
#include "server/blacklist.h"
#include "server/listeners.h"
#include "server/sip/stun_message.h"
#include "web/http_connection_standin.h"

int32_t refused_sip_udp_datagrams = 0;

namespace {

struct intake_texts {
  str udp_scope{"SIP UDP"};
  str udp{"udp"};
  str tcp{"tcp"};
  str tls{"tls"};
  str sip{"SIP"};
  str yes{"true"};
  str digest_response{"response="};
};

const intake_texts& texts() {
  static const intake_texts* t = new intake_texts();
  return *t;
}

bool starts_with(const str& text, const char* prefix, int32_t length) {
  return text.length() >= length && memcmp(text.data(), prefix, static_cast<size_t>(length)) == 0;
}

// Whether the first bytes may be STUN: its message types begin with the
// bits 00, SIP text never with a byte below 0x02.
bool may_be_stun(const str& packet) {
  const unsigned char first = static_cast<unsigned char>(packet.at(0));
  return first == 0x00 || first == 0x01;
}

void charge(const ip_endpoint& source, const str& packet, int32_t transport) {
  const int32_t weight = sip_failure_weight(packet);
  if (weight > 0) authentication_failed(now_ns(), source, weight, transport, texts().sip, packet);
}

void log_refused_datagram() {
  ++refused_sip_udp_datagrams;
  const int32_t n = refused_sip_udp_datagrams;
  // Thinned so that a flood of refused datagrams does not flood the log.
  if (n != 1 && n != 10 && n != 100 && n % 1000 != 0) return;
  if (!should_log(log_cat_sip, 5)) return;
  log_add_message_global(log_cat_sip, 5, 0,
                         str::format("SIP/UDP filter refused %d datagrams from unlisted addresses", fmt_int(n)),
                         empty_str);
}

void answer_stun(int32_t socket, const str& packet, const ip_endpoint& source) {
  str answer = stun_binding_answer(packet, source);
  if (answer.empty()) return;
  auto it = sip_udp_sockets.find(socket);
  if (it == sip_udp_sockets.end()) return;
  it->second.set_destination(source);
  it->second.send(answer);
}

void log_illegal_pdu(const ip_endpoint& source, const str& packet) {
  if (!should_log(log_cat_sip, 8)) return;
  log_add_message_global(log_cat_sip, 8, 0,
                         str::format("Illegal pdu(%s=%d): %s", fmt_str(source.to_string()),
                                     fmt_int(packet.length()), fmt_str(hex_encode(packet.left(100), false))),
                         empty_str);
}

// Removes leading blanks, CRs and LFs (keep-alives between messages);
// true when any were removed.
void skip_keepalives(http_request& c) {
  const char* p = c.input.data();
  int32_t n = 0;
  while (n < c.input.length() && (p[n] == ' ' || p[n] == '\r' || p[n] == '\n')) ++n;
  if (n == 0) return;
  if (should_log(log_cat_sip, 9))
    log_add_message_global(log_cat_sip, 9, 0,
                           str::format("SIP: %d bytes from %s", fmt_int(n),
                                       fmt_str(c.socket.peer_address().to_string())),
                           hex_encode(c.input.left(n), false));
  c.input = c.input.substr_from(n);
}

// The length of a complete STUN message at the front of a stream, 0 when
// the front is no STUN message or not yet complete.
int32_t stream_stun_length(const str& input) {
  if (input.length() < 20 || !may_be_stun(input) || input.at(1) == 0) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(input.data());
  const int32_t n = 20 + (p[2] << 8 | p[3]);
  return input.length() >= n ? n : 0;
}

void close_stream(http_request& c) {
  c.input.clear();
  c.socket.close();
  connection_close_soon(c);
}

}  // namespace

int32_t sip_failure_weight(const str& packet) {
  if (starts_with(packet, "REGISTER ", 9)) return 16;
  if (starts_with(packet, "INVITE ", 7)) return 32;
  if (starts_with(packet, "SUBSCRIBE ", 10) && packet.find(texts().digest_response) >= 0) return 0;
  return 1;
}

str stun_binding_answer(const str& packet, const ip_endpoint& source) {
  if (packet.length() < 8 || !may_be_stun(packet)) return str();
  stun_message request;
  // The old framing reads the magic cookie as part of a 16-byte transaction
  // ID, so both framings are answered with the request's bytes unchanged.
  if (!request.parse(packet, false) || request.type != stun_binding_request) return str();
  stun_message answer(stun_binding_response, request.transaction_id, false);
  const int family = source.address.length() == 16 ? 2 : 1;
  answer.attribute(stun_mapped_address) =
      stun_address(family, source.address, static_cast<uint16_t>(source.port));
  return answer.encode();
}

void sip_udp_receive(int32_t socket, const str& packet, const ip_endpoint& source, const ip_endpoint& local) {
  profiling_scope scope(texts().udp_scope, packet);
  const int32_t r = access_check(source, access_sip_udp);
  if (r < 0) return;
  if (r == 0 && ctrl_read_registry(reg_ip_sip_udp_filter) == texts().yes) {
    log_refused_datagram();
    return;
  }
  if (packet.length() >= 8 && may_be_stun(packet)) {
    answer_stun(socket, packet, source);
    return;
  }
  if (packet.length() <= 4) return;
  bool framing_error = false;
  if (complete_message(packet, framing_error).empty()) {
    log_illegal_pdu(source, packet);
    return;
  }
  post_sip_input(str::format("udp:%d", fmt_int(socket)), packet, source, local, texts().udp, str());
  if (r == 0) charge(source, packet, access_sip_udp);
}

void sip_tcp_receive(http_request& c) {
  const ip_endpoint remote = c.socket.peer_address();
  const int32_t r = access_check(remote, access_sip_tcp);
  if (r < 0) {
    // Kept open, the connection would hold its peer's bytes for nothing.
    close_stream(c);
    return;
  }
  const str& word = c.tls_on ? texts().tls : texts().tcp;
  while (!c.input.empty()) {
    skip_keepalives(c);
    if (c.input.empty()) return;
    if (int32_t n = stream_stun_length(c.input)) {
      c.input = c.input.substr_from(n);
      continue;
    }
    if (c.input.length() > sip_stream_backlog_limit) {
      close_stream(c);
      return;
    }
    bool framing_error = false;
    str m = complete_message(c.input, framing_error);
    if (framing_error) {
      // A length that cannot be read leaves no way to find the next message.
      close_stream(c);
      return;
    }
    if (m.empty()) return;
    c.input = c.input.substr_from(leading_blank_length(c.input) + m.length());
    post_sip_input(str::format("%s:%d", fmt_str(word), fmt_int(static_cast<int32_t>(c.id))), m, remote,
                   c.socket.local_endpoint(), word, str());
    if (r == 0) charge(remote, m, access_sip_tcp);
  }
}

void connection_close_soon(http_request& c) { set_connection_timeout(c, 0, true); }
