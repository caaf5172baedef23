// The audio attributes of a leg's own session description: SRTP key line,
// codecs, packet time, RTCP-XR capabilities, direction and, for trunks with
// ICE, the leg's ICE credentials and host candidates. Addresses and ports
// are placeholders that the sending transport fills in.
#include "bus/setting_numbers.h"
#include "foundation/encoding.h"
#include "foundation/str_util.h"
#include "server/call_port/call_port.h"
#include "server/core/server_settings.h"
#include "server/trunks/trunk.h"

namespace {

// Groups per line large enough that the key text never breaks.
constexpr int32_t one_line = 1 << 20;

constexpr const char* opus_fmtp =
    "maxplaybackrate=16000;sprop-maxcapturerate=16000;maxaveragebitrate=64000;stereo=0;sprop-stereo=0;usedtx=0";

str crypto_line(const call_port& port) {
  return str::format("a=crypto:%d %s inline:%s", fmt_int(port.crypto_tag), fmt_str(port.srtp_suite),
                     fmt_str(base64_encode(port.srtp_tx_key, one_line)));
}

void add_codecs(const call_port& port, sdp_media& media) {
  for (int32_t codec_id : port.available_codecs) {
    int32_t type = port.payload_map.payload_type_of(codec_id);
    if (type < 0) type = default_payload_type_of_codec(codec_id);
    if (type < 0) continue;
    const str name = codec_rtpmap_name(codec_id);
    media.attributes.push_back(str::format(codec_id == codec_id_opus ? "a=rtpmap:%d %s/2" : "a=rtpmap:%d %s",
                                           fmt_int(type), fmt_str(name)));
    media.formats.push_back(str::str_int(type));
    if (codec_id == codec_id_telephone_event)
      media.attributes.push_back(str::format("a=fmtp:%d 0-15", fmt_int(type)));
    else if (codec_id == codec_id_g729)
      media.attributes.push_back(str::format("a=fmtp:%d annexb=no", fmt_int(type)));
    else if (codec_id == codec_id_opus)
      media.attributes.push_back(str::format("a=fmtp:%d %s", fmt_int(type), fmt_cstring(opus_fmtp)));
  }
}

void add_ptime(const call_port& port, sdp_media& media) {
  if (!port.ptime_text.empty()) {
    media.attributes.push_back(str("a=ptime:") + port.ptime_text);
    return;
  }
  const str packet_size = srv_read_registry(reg_packet_size);
  if (srv_read_registry(reg_always_send_ptime).equals_cstring("true") && !packet_size.empty())
    media.attributes.push_back(str("a=ptime:") + packet_size);
}

void add_rtcp_xr(const call_port& port, sdp_media& media) {
  if (!port.xr_enabled) return;
  const struct {
    bool on;
    const char* word;
  } options[] = {{port.xr_loss_rle, "pkt-loss-rle"},   {port.xr_dup_rle, "pkt-dup-rle"},
                 {port.xr_rcpt_times, "pkt-rcpt-times"}, {port.xr_rcvr_rtt, "rcvr-rtt=all"},
                 {port.xr_stat_summary, "stat-summary=loss,dup,jitt"}, {port.xr_voip_metrics, "voip-metrics"}};
  str line;
  for (const auto& option : options) {
    if (!option.on) continue;
    line = line.empty() ? str("a=rtcp-xr:") + str(option.word) : line + str(" ") + str(option.word);
  }
  if (!line.empty()) media.attributes.push_back(line);
}

// The direction that answers the peer's: the last audio media that says
// sendonly, recvonly or inactive decides.
str local_direction(const call_port& port) {
  str direction("sendrecv");
  for (const sdp_media& media : port.remote_sdp.media) {
    if (media.media_type != sdp_media_audio) continue;
    if (media.direction == sdp_line_sendonly) direction = str("recvonly");
    else if (media.direction == sdp_line_recvonly) direction = str("sendonly");
    else if (media.direction == sdp_line_inactive) direction = str("inactive");
  }
  return direction;
}

bool trunk_uses_ice(const str& trunk_id) {
  if (trunk_id.empty()) return false;
  auto found = trunk_table.find(trunk_id);
  return found != trunk_table.end() && found->second.ice;
}

// One ufrag and password per leg, from the secure random source, kept so
// that the peer's connectivity checks are verified against what it was given.
void add_ice(call_port& port, sdp_media& media) {
  if (port.local_ice_ufrag.empty()) port.local_ice_ufrag = random_id(16);
  if (port.local_ice_pwd.empty()) port.local_ice_pwd = random_id(24);
  media.attributes.push_back(str("a=ice-ufrag:") + port.local_ice_ufrag);
  media.attributes.push_back(str("a=ice-pwd:") + port.local_ice_pwd);
  media.attributes.push_back(str("a=candidate:1 1 UDP 1 {x-pre-adrs} {x-pre-lport} typ host"));
  media.attributes.push_back(str("a=candidate:1 2 UDP 2 {x-pre-adrs} {x-pre-cport} typ host"));
}

}  // namespace

void call_port::write_media_attributes() {
  for (sdp_media& media : local_sdp.media) {
    if (media.media_type != sdp_media_audio) continue;
    media.formats.clear();
    media.attributes.clear();
    if (!srtp_tx_key.empty() && !crypto_option.equals_cstring("false")) {
      media.attributes.push_back(crypto_line(*this));
      media.transport = sdp_profile;
    }
    add_codecs(*this, media);
    add_ptime(*this, media);
    add_rtcp_xr(*this, media);
    // The direction goes into the lines in its place and stays readable as
    // the media's direction.
    media.direction = str("a=") + local_direction(*this);
    media.attributes.push_back(media.direction);
    if (trunk_uses_ice(trunk_id)) add_ice(*this, media);
  }
}

void call_port::update_crypto_attribute() {
  for (sdp_media& media : local_sdp.media) {
    if (media.media_type != sdp_media_audio) continue;
    for (str& attribute : media.attributes)
      if (attribute.length() >= 9 && attribute.left(9).equals_cstring("a=crypto:")) {
        attribute = crypto_line(*this);
        break;
      }
  }
}

void call_port::set_force_savp(bool flag) {
  force_savp = flag;
  if (flag) sdp_profile = sdp_transport_savp;
}
