#include "server/codecs/voice_quality_standin.h"

#include "foundation/str_util.h"
#include "server/standin_observer_standin.h"

void rtcp_xr::add_rtt(int32_t sample) { standin_report("rtcp_xr::add_rtt", {str::str_int(sample)}); }

void rtcp_xr::set_peer_options(const str& value) {
  peer_loss_rle = peer_dup_rle = peer_rcpt_times = 0;
  peer_rcvr_rtt = peer_stat_summary = peer_voip_metrics = false;
  for (const str& word : split_to_vector(value, ' ')) {
    const str name = word.field(0, '=');
    const int32_t equals = word.find_char('=');
    const int32_t maximum = equals < 0 || equals + 1 >= word.length() ? 65536 : word.substr_from(equals + 1).to_int();
    if (name.equals_nocase_cstring("pkt-loss-rle"))
      peer_loss_rle = maximum;
    else if (name.equals_nocase_cstring("pkt-dup-rle"))
      peer_dup_rle = maximum;
    else if (name.equals_nocase_cstring("pkt-rcpt-times"))
      peer_rcpt_times = maximum;
    else if (name.equals_nocase_cstring("rcvr-rtt"))
      peer_rcvr_rtt = true;
    else if (name.equals_nocase_cstring("stat-summary"))
      peer_stat_summary = true;
    else if (name.equals_nocase_cstring("voip-metrics"))
      peer_voip_metrics = true;
  }
  peer_has_options = peer_loss_rle || peer_dup_rle || peer_rcpt_times || peer_rcvr_rtt || peer_stat_summary ||
                     peer_voip_metrics;
}
