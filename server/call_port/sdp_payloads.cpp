// The payload types, packet length and codec that a leg takes from the
// chosen audio m-line of a received description: static payload types from
// the formats, dynamic ones from rtpmap lines, ptime and rtcp-xr, then the
// peer's codec order, the DTMF mode and, for an answer, the sending codec.
#include "bus/setting_numbers.h"
#include "server/call_port/call_port.h"
#include "server/call_port/port_log.h"
#include "server/call_port/sdp_offer_answer.h"
#include "server/core/server_settings.h"

namespace {

const str name_rtpmap("rtpmap");
const str name_ptime("ptime");
const str word_true("true");
const str word_false("false");

}  // namespace

void call_port::sdp_static_payload_types(const sdp_media& media) {
  for (const str& format : media.formats) {
    if (!format.is_number()) continue;
    const int32_t pt = format.to_int();
    if (pt < 0 || pt >= 96) continue;
    const int32_t codec = default_codec_of_payload_type(pt);
    if (codec < 0) continue;
    if (port_should_log(log_cat_media, 8, domain_id))
      port_log(log_cat_media, 8, domain_id,
               str::format("Port %d: Added predefined codec %d (mapped to %d)", fmt_int(port_index), fmt_int(codec),
                           fmt_int(pt)));
    payload_map.set(pt, codec);
  }
}

void call_port::sdp_payload_attribute(const str& line, const str& name) {
  const str value = sdp_attribute_value(line);
  if (name.equals_nocase(name_rtpmap)) {
    const int32_t pt = value.field(0, ' ').to_int();
    const int32_t codec = codec_id_of_name(value.field(1, ' '));
    if (payload_map.payload_type_of(codec) != -1) return;
    if (port_should_log(log_cat_media, 8, domain_id))
      port_log(log_cat_media, 8, domain_id,
               str::format("Port %d: Added rtpmap codec %d (mapped to %d)", fmt_int(port_index), fmt_int(codec),
                           fmt_int(pt)));
    payload_map.set(pt, codec);
  } else if (name.equals_nocase(name_ptime)) {
    ptime_text = value;
    packet_size = value.to_int();
    if (packet_size <= 0 || packet_size % 10 != 0) {
      if (port_should_log(log_cat_media, 4, domain_id))
        port_log(log_cat_media, 4, domain_id,
                 str::format("Port %d: Cannot process ptime %s", fmt_int(port_index), fmt_str(ptime_text)));
      packet_size = srv_read_registry(reg_packet_size).to_int();
      ptime_text.clear();
    } else if (port_should_log(log_cat_media, 7, domain_id)) {
      port_log(log_cat_media, 7, domain_id,
               str::format("Port %d: Set packet length to %d", fmt_int(port_index), fmt_int(packet_size)));
    }
  } else {
    xr_stats.parse_sdp(value.trim_set(white_space));
  }
}

void call_port::sdp_codec_order(const sdp_media& media) {
  std::vector<int32_t>& order = payload_map.preference;
  for (const str& format : media.formats) {
    if (!format.is_number()) continue;
    const int32_t codec = payload_map.codec_of(format.to_int());
    if (codec == -1) continue;
    bool known = false;
    for (int32_t c : order) known = known || c == codec;
    if (!known) order.push_back(codec);
  }
  if (inband_dtmf_mode == word_false)
    use_inband_dtmf = false;
  else if (inband_dtmf_mode == word_true)
    use_inband_dtmf = true;
  else
    use_inband_dtmf = payload_map.payload_type_of(codec_id_telephone_event) == -1;
  if (oa_state != 2 || order.empty()) return;
  set_tx_codec(order.front());
  if (port_should_log(log_cat_media, 6, domain_id))
    port_log(log_cat_media, 6, domain_id,
             str::format("Port %d: Choose codec %s in answer", fmt_int(port_index),
                         fmt_str(codec_rtpmap_name(tx_codec))));
}
