// Responses to a leg's received INVITE, with or without its session description,
// the guard against sending one final response twice, and the capability
// headers (Supported, Allow) of the leg's INVITEs, offers and answers.
#include "foundation/str_util.h"
#include "foundation/text_constants.h"
#include "server/call_port/call_port.h"
#include "server/call_port/invite_headers.h"
#include "server/call_port/leg_trunk.h"
#include "server/call_port/signalling.h"
#include "server/call_port/signalling_standin.h"
#include "server/transport/send_path.h"
#include "server/trunks/trunk.h"

namespace {

struct capability_values {
  const char* supported;
  const char* allow;
};

// A trunk supervised by OPTIONS takes no REFER; a trunk without PRACK gets
// neither 100rel nor PRACK offered.
constexpr capability_values options_trunk{"100rel, replaces, norefersub", "INVITE, ACK, CANCEL, BYE, PRACK, INFO, UPDATE"};
constexpr capability_values no_prack_trunk{"replaces, norefersub", "INVITE, ACK, CANCEL, BYE, REFER, INFO, UPDATE"};
constexpr capability_values full{"100rel, replaces, norefersub", "INVITE, ACK, CANCEL, BYE, REFER, PRACK, INFO, UPDATE"};

const capability_values& capabilities_for(const trunk* t) {
  if (t && t->type.equals_cstring("options")) return options_trunk;
  if (t && !t->prack) return no_prack_trunk;
  return full;
}

}  // namespace

void supported_list(call_port& leg, sip_message& message) {
  const capability_values& values = capabilities_for(find_leg_trunk(leg.trunk_id, "supported_list"));
  message.add_header(header_supported, str(values.supported));
  message.add_header(header_allow, str(values.allow));
}

bool call_port::is_repeated_final_response(int32_t code) {
  int32_t cseq = static_cast<int32_t>(received_invite.cseq);
  if (code >= 200 && code == last_final_code && cseq == last_final_cseq) return true;
  last_final_code = code;
  last_final_cseq = cseq;
  return false;
}

bool call_port::reliable_provisional_allowed() {
  if (trunk_id.empty()) return true;
  trunk* t = find_leg_trunk(trunk_id, "send_invite_response");
  return !t || t->prack;
}

// RFC 3262: the first reliable response of a leg takes a random RSeq below
// 2**31, each later one the next number, so the peer can tell a new
// response from a retransmission.
uint32_t call_port::take_rseq() {
  if (next_rseq == 0) next_rseq = random_range(1, 0x80000000u);
  return next_rseq++;
}

void call_port::send_invite_response(int32_t code, const str& reason, const sdp& description) {
  send_invite_response_with(code, reason, &description);
}

void call_port::send_invite_response(int32_t code, const str& reason) { send_invite_response_with(code, reason, nullptr); }

void call_port::send_invite_response_with(int32_t code, const str& reason, const sdp* description) {
  if (is_repeated_final_response(code)) return;
  sip_message response(code, reason, received_invite);
  set_response_contact(response, received_invite);
  if (description) response.bodies.emplace_back(*description);
  supported_list(*this, response);
  response.add_header(header_allow_events, str("refer"));
  response.add_header(header_accept, str("application/sdp"));
  str agent = user_agent_value();
  if (!agent.empty()) response.add_header(header_user_agent, agent);
  if (!response_pai.empty()) response.add_header(header_p_asserted_identity, response_pai);
  if (reliable_provisional_allowed() && peer_100rel && code >= 101 && code <= 199) {
    response.add_header(header_require, str("100rel"));
    response.add_header(header_rseq, str::str_unsigned(take_rseq()));
  }
  response.port = port_index;
  response.domain = domain_id;
  send_packet(response);
}
