// Reading a received session description for a call leg: the pure pieces of
// the offer/answer processing (classification, repeat check, RTCP attribute,
// media endpoints of a passed-through description, SDES crypto attributes)
// and the pass-through and key operations that work on a leg.
//
// The pure functions hold no state and may be called from any thread; the
// operations on a leg run with srv_run_mutex held, as all call-port work does.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/ip_address.h"
#include "foundation/str.h"
#include "server/sip/sdp.h"

struct call_port;

// "RTP/AVP", "RTP/SAVP", "RTP/SAVPF" or "UDP/TLS/RTP/SAVPF": the profiles of
// an audio m-line that the leg negotiates itself.
bool sdp_profile_negotiated(const str& profile);
// Some media description is "image" over "udptl".
bool sdp_offers_t38(const sdp& description);
// With search_audio, at least one audio m-line; otherwise every m-line is
// audio (a description without m-lines counts as audio).
bool sdp_counts_as_audio(const sdp& description, bool search_audio);
// Same text as the writer puts out (keys included) and the same audio
// direction: a received description that repeats the last one.
bool sdp_same_text(const sdp& a, const sdp& b);
// Index of the first audio m-line with a negotiated profile; -1 when none.
int32_t sdp_negotiated_audio_index(const sdp& description);

// Attribute name of an "a=" line: from its third character to the first ':'
// or the end of the line; empty for lines that do not begin with 'a'.
str sdp_attribute_name(const str& line);
// Text after the first ':' of the line; empty when there is none.
str sdp_attribute_value(const str& line);
// Values of the media's own lines "a=<name>:<value>" with exactly that name,
// in line order.
std::vector<str> sdp_attribute_values(const sdp_media& media, const str& name);

// An RTCP attribute value (RFC 3605: "port [IN IP4|IP6 address]"): the port
// when it has digits (0 otherwise) and the address when the network and
// address types are given; an address left out stays as it was.
void read_rtcp_attribute(const str& value, ip_endpoint& rtcp);

// The media endpoints of one media description of a passed-through
// description: a c= line sets the RTP address, "a=rtcp:" sets the RTCP port
// and, with at least four pieces, the RTCP address.
void read_media_endpoints(ip_endpoint& rtp, ip_endpoint& rtcp, const std::vector<str>& lines);

// One accepted SDES crypto attribute (RFC 4568).
struct sdes_crypto {
  int32_t tag = 0;
  str suite;
  int32_t tag_length = 0;  // bytes of the SRTP authentication tag
  str key;                 // 16 bytes of master key, then 14 of master salt
  bool has_mki = false;
  int32_t mki = 0;
  int32_t mki_length = 0;  // bytes of the MKI in each packet
};

// Tag length in bytes of a supported crypto suite: 10 for
// AES_CM_128_HMAC_SHA1_80, 4 for AES_CM_128_HMAC_SHA1_32; -1 for every other
// suite. A suite without authentication tag is refused: a peer's packets
// could then be forged by anyone on the path.
int32_t sdes_suite_tag_length(const str& suite);
// The first crypto attribute value with a supported suite and a key of 30
// bytes; false when there is none.
bool choose_sdes_crypto(const std::vector<str>& values, sdes_crypto& chosen);

// Takes the SRTP receive key, suite, tag and profile of the leg's peer from
// the first accepted crypto attribute of the media; called only for
// descriptions that came over TLS.
void take_sdes_keys(call_port& leg, const sdp_media& media);

// Passes a description the leg does not terminate on to its bridged legs,
// opening transparent ports for every media line with an address and port.
void sdp_passthrough(call_port& leg, const sdp& received, bool t38_offered, bool answer_pending);
