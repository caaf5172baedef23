// Texts of the signalling items of the session report.
#include "server/call_port/session_measurements.h"

namespace {

void add_item(str& out, const str& item) {
  if (!out.empty()) out.append_char(' ');
  out += item;
}

}  // namespace

str session_setup_items(bool incoming, const str& progress_state, int32_t post_dial_delay,
                        int32_t trunk_fail_count) {
  str out;
  if (incoming) return out;
  if (!progress_state.empty()) add_item(out, str::format("SVA=%s", fmt_str(progress_state)));
  if (post_dial_delay >= 0) add_item(out, str::format("SRD=%d", fmt_int(post_dial_delay)));
  if (trunk_fail_count >= 0) add_item(out, str::format("SFC=%d", fmt_int(trunk_fail_count)));
  return out;
}

str session_end_items(const str& end_reason, int32_t disconnect_delay_ms, const str& disconnect_reason_code) {
  const char* code = "OK";
  if (end_reason.equals_cstring("oneway"))
    code = "AM";
  else if (end_reason.equals_cstring("nomedia"))
    code = "NM";
  else if (end_reason.equals_cstring("duration"))
    code = "CO";
  str out = str::format("SDC=%s", fmt_cstring(code));
  if (disconnect_delay_ms >= 0) add_item(out, str::format("SDD=%d", fmt_int(disconnect_delay_ms)));
  if (!disconnect_reason_code.empty()) add_item(out, str::format("SDR=%s", fmt_str(disconnect_reason_code)));
  return out;
}
