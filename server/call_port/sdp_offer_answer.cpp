// A call leg's handling of every session description it receives: the
// repeat check, the offer/answer state, fax and pass-through hand-offs, and
// the peer's media address, RTCP destination and hold of an ordinary audio
// description.
#include "server/call_port/sdp_offer_answer.h"

#include "bus/setting_numbers.h"
#include "foundation/run_mutexes.h"
#include "server/call_port/call_port.h"
#include "server/call_port/port_log.h"
#include "server/core/call_events.h"
#include "server/core/server_settings.h"

namespace {

const str word_true("true");
const str word_sendonly("sendonly");
const str name_rtpmap("rtpmap");
const str name_ptime("ptime");
const str name_rtcp_xr("rtcp-xr");
const str name_rtcp("rtcp");

bool is_ipv4_any(const str& address) { return address.length() == 4 && is_any_address(address); }

}  // namespace

bool call_port::process_sdp(const sdp& received, bool from_tls) {
  if ((oa_state == 1 || oa_state == 2) && sdp_same_text(received, remote_sdp)) {
    if (port_should_log(log_cat_media, 8, domain_id))
      port_log(log_cat_media, 8, domain_id, str::format("Port %d: Ignore double SDP", fmt_int(port_index)));
    return true;
  }
  if (oa_state == 3)
    oa_state = 2;
  else if (oa_state >= 0 && oa_state <= 5)
    oa_state = 1;

  if (!t38.idle()) {
    fax_take_answer(*this, received);
    return true;
  }
  const bool t38_offered = sdp_offers_t38(received);
  const bool audio = sdp_counts_as_audio(received, srv_read_registry(reg_search_audio) == word_true);
  if (established && t38_offered && rtp_destinations.empty()) {
    if (fax_take_t38_offer(*this, received)) out_dtmf(port_index, 'G');
    return true;
  }
  const bool answer_pending = transparent_state == 2;
  if ((!audio || answer_pending) && !rtp_destinations.empty()) {
    sdp_passthrough(*this, received, t38_offered, answer_pending);
    return true;
  }
  take_remote_media(received, from_tls);
  return true;
}

void call_port::take_remote_media(const sdp& received, bool from_tls) {
  remote_sdp = received;
  payload_map.clear();
  ip_endpoint rtcp;
  sdp_rtp_dest.address = parse_ip_adr(remote_sdp.connection);
  const int32_t index = sdp_negotiated_audio_index(remote_sdp);
  if (index >= 0) {
    const sdp_media& media = remote_sdp.media[static_cast<size_t>(index)];
    if (from_tls) take_sdes_keys(*this, media);
    if (srtp_rx_key.empty()) srtp_tx_key.clear();
    sdp_rtp_dest.port = media.port.to_int();
    sdp_static_payload_types(media);
    for (const str& line : media.attributes) {
      if (line.empty()) continue;
      if (line.at(0) == 'a') {
        const str name = sdp_attribute_name(line);
        if (name.equals_nocase(name_rtpmap) || name.equals_nocase(name_ptime) || name.equals_nocase(name_rtcp_xr))
          sdp_payload_attribute(line, name);
        else if (name.equals_nocase(name_rtcp))
          read_rtcp_attribute(sdp_attribute_value(line), rtcp);
      } else if (line.at(0) == 'c') {
        sdp_rtp_dest.address = parse_ip_adr(line.field(2, ' '));
      }
    }
    sdp_codec_order(media);
  }
  // A phone's offer with the IPv4 any address puts the call on hold
  // (RFC 2543 style); browsers use it while ICE is still gathering.
  if (is_ipv4_any(sdp_rtp_dest.address) && oa_state == 1 && !is_webrtc)
    remote_sdp.set_audio_direction(word_sendonly);
  if (!is_any_address(sdp_rtp_dest.address)) {
    if (rtcp.port == 0) rtcp.port = sdp_rtp_dest.port + 1;
    if (rtcp.address.empty()) rtcp.address = sdp_rtp_dest.address;
    rtcp_destination = rtcp;
    sdp_rtcp_dest = rtcp;
  }
  announce_rtp();
}
