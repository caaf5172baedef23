// The call events that the server side reports up to the call control: the
// builders of kinds 14-19, 21, 22, 31, 32, 50 and 83.
//
// Each kind has a pure builder (build_...) that returns the whole message,
// one outer field of the kind, and a poster (out_..., post_call_response)
// that appends it to the up queue. Posters run on a server thread with
// srv_run_mutex held and never wait for the control side. A port index is
// the leg's slot number, sent as signed decimal text.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/ip_address.h"
#include "foundation/str.h"

// What the request processing of a new incoming leg reports: the policy
// request (kind 31) and the call itself (kind 32) take their fields from it.
struct incoming_leg_request {
  int32_t port = -1;
  str call_id;               // kind 32
  str from;                  // name-addr without tag
  str to;
  str contact;               // kind 32
  str request_target;        // P-Called-Party-ID URI, else the request URI
  str transport;             // "udp:192.0.2.1:5060", address in brackets for IPv6
  str connection;
  int32_t codec = -1;        // kind 32; -1 while none is chosen
  str trunk;
  str replaces;              // kind 32
  str p_preferred_identity;
  str registration;          // the registration the request came from
  bool privacy = false;      // kind 32: the Privacy header lists "id"
  str auto_answer;           // kind 32: "true" when asked for
  str p_asserted_identity;
  str remote_party_id;
  str diversion;             // kind 32
  str user_agent;            // kind 32
  std::vector<str> history_info;  // kind 32
  str body;                  // kind 31: the request's first body part
  ip_endpoint source;        // kind 31
};

str build_port_allocated(const str& call_id, const str& port);
str build_call_leg_policy_request(const incoming_leg_request& request);
str build_incoming_call(const incoming_leg_request& request);
// P-Early-Media belongs to provisional responses: for other codes it is sent
// empty. The second form names the leg by text: a leg that never got a port
// is known to the control side by its SIP Call-ID.
str build_call_response(int32_t port, int32_t code, const str& reason, uint32_t cseq,
                        const str& method, const str& media_direction, const str& contact,
                        bool has_sdp, const str& early_media, const str& body,
                        const str& user_agent);
str build_call_response(const str& leg, int32_t code, const str& reason, uint32_t cseq,
                        const str& method, const str& media_direction, const str& contact,
                        bool has_sdp, const str& early_media, const str& body,
                        const str& user_agent);
str build_hangup(int32_t port, const str& hangup_type, const str& quality_report);
str build_terminate_call(int32_t port);
str build_end_of_play_list(int32_t port, const str& play_list);
str build_dtmf(int32_t port, char digit);
str build_media_direction(int32_t port, const str& direction);
str build_client_code(int32_t port, const str& code);
str build_refer(int32_t port, const str& refer_to, const str& referred_by, const str& user_agent,
                uint32_t cseq);
str build_codec_change(int32_t port, const str& codec_name);

// Kind 83 carries the Call-ID of the start-dialog request and the port text.
void out_port_allocated(const str& call_id, const str& port);
void out_call_leg_policy_request(const incoming_leg_request& request);
void out_incoming_call(const incoming_leg_request& request);
void post_call_response(int32_t port, int32_t code, const str& reason, uint32_t cseq,
                        const str& method, const str& media_direction, const str& contact,
                        bool has_sdp, const str& early_media, const str& body,
                        const str& user_agent);
void out_hangup(int32_t port, const str& hangup_type, const str& quality_report);
void out_terminate_call(int32_t port);
void out_end_of_play_list(int32_t port, const str& play_list);
void out_dtmf(int32_t port, char digit);
void out_media_direction(int32_t port, const str& direction);
void out_client_code(int32_t port, const str& code);
void out_refer(int32_t port, const str& refer_to, const str& referred_by, const str& user_agent,
               uint32_t cseq);
void out_codec_change(int32_t port, const str& codec_name);
