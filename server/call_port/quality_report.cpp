#include "server/call_port/quality_report.h"

#include <ctime>

#include "foundation/str_util.h"

namespace {

// Eight lower-case hex digits of a 4-byte SSRC; zeros when it is missing.
str ssrc_hex(const str& ssrc) {
  uint32_t v = 0;
  for (int32_t i = 0; i < 4; i++) v = (v << 8) | (i < ssrc.length() ? ssrc.at(i) : 0);
  return uint_to_hex_text(v, 8).to_lower();
}

// The rtpmap name up to its first "/".
str codec_short_name(const str& rtpmap_name) {
  int32_t slash = rtpmap_name.find_char('/');
  return slash < 0 ? rtpmap_name : rtpmap_name.left(slash);
}

}  // namespace

str report_timestamp(uint64_t seconds) {
  time_t t = static_cast<time_t>(seconds);
  struct tm u;
  gmtime_r(&t, &u);
  return str::format("%04d-%02d-%02dT%02d:%02d:%02dZ", fmt_int(u.tm_year + 1900), fmt_int(u.tm_mon + 1),
                     fmt_int(u.tm_mday), fmt_int(u.tm_hour), fmt_int(u.tm_min), fmt_int(u.tm_sec));
}

str quality_report_text(const quality_report_fields& f) {
  str text("VQSessionReport: CallTerm\r\nLocalMetrics:\r\n");
  if (f.connected) {
    uint64_t start = f.stop_seconds >= f.talk_seconds ? f.stop_seconds - f.talk_seconds : 0;
    text += str::format("Timestamps:START=%s STOP=%s\r\n", fmt_str(report_timestamp(start)),
                        fmt_str(report_timestamp(f.stop_seconds)));
  }
  text += str::format("CallID:%s\r\n", fmt_str(f.call_id));
  text += str::format("FromID:%s\r\n", fmt_str(f.from_id));
  text += str::format("ToID:%s\r\n", fmt_str(f.to_id));
  if (f.payload_type >= 0) {
    int32_t pps = f.packet_ms > 0 ? 1000 / f.packet_ms : 0;
    text += str::format("SessionDesc:PT=%d PD=%s SR=8000 FD=%d FO=%d FPP=1 PPS=%d PLC=3\r\n",
                        fmt_int(f.payload_type), fmt_str(codec_short_name(f.codec_name)), fmt_int(f.packet_ms),
                        fmt_int(f.frame_octets), fmt_int(pps));
  }
  if (!f.remote_media.address.empty()) {
    text += str::format("LocalAddr:IP=%s PORT=%d SSRC=0x%s\r\n", fmt_str(ip_adr_to_string(f.local_address, false)),
                        fmt_int(f.local_port), fmt_str(ssrc_hex(f.local_ssrc)));
    text += str::format("RemoteAddr:IP=%s PORT=%d SSRC=0x%s\r\n",
                        fmt_str(ip_adr_to_string(f.remote_media.address, false)), fmt_int(f.remote_media.port),
                        fmt_str(ssrc_hex(f.remote_ssrc)));
  }
  text += str::format("x-UserAgent:%s\r\n", fmt_str(f.user_agent));
  if (!f.incoming) text += str::format("x-SIPmetrics:%s\r\n", fmt_str(f.sip_metrics));
  text += str::format("x-SIPterm:%s\r\n", fmt_str(f.sip_term));
  text += f.local_metrics;
  if (!f.remote_metrics.empty()) {
    text += str::format("RemoteMetrics:\r\n%s", fmt_str(f.remote_metrics));
    if (!f.remote_user_agent.empty()) text += str::format("x-UserAgent:%s\r\n", fmt_str(f.remote_user_agent));
  }
  return text;
}

namespace {

str leg_summary_text(const leg_media_summary& leg) {
  return str::format(
      "Packets (Tx/Rx): %d %d\r\nCodec (Tx/Rx): %s %s\r\nAddress: %s\r\nSDP-State (Local/Remote): %s %s\r\n"
      "Sequence-Number (Tx/Rx): %d %d\r\nUser-Agent: %s\r\nCall-Quality:\r\n%s\r\n",
      fmt_int(leg.packets_sent), fmt_int(leg.packets_received), fmt_str(leg.send_codec), fmt_str(leg.receive_codec),
      fmt_str(leg.address), fmt_str(leg.local_mode), fmt_str(leg.remote_mode), fmt_int(leg.sequence_sent),
      fmt_int(leg.sequence_received), fmt_str(leg.user_agent), fmt_str(leg.quality_report));
}

}  // namespace

str media_loss_mail_body(const str& local_uri, const str& remote_uri, int64_t silence_ms,
                         const leg_media_summary& disconnecting, const leg_media_summary& other) {
  str body = str::format(
      "One side of the call between %s and %s did not receive media for %d.%d s. It seems the user "
      "disconnected the call because of that. The SIP messages are attached.\r\n\r\n",
      fmt_str(local_uri), fmt_str(remote_uri), fmt_int64(silence_ms / 1000), fmt_int64(silence_ms % 1000 / 100));
  body += str("The call leg that disconectecd the call:\r\n\r\n") + leg_summary_text(disconnecting);
  body += str("The other call leg:\r\n\r\n") + leg_summary_text(other);
  return body;
}
