// A key a leg received (RFC 4733 event, in-band tone or SIP INFO) goes up to
// the call control as one character and on as SIP INFO to the legs that take
// this leg's media and want their keys that way; advice-of-charge and text
// INFO bodies go on to the same legs. Server threads, srv_run_mutex held.
#include "foundation/profiler.h"
#include "server/call_port/call_port.h"
#include "server/call_port/port_table.h"
#include "server/core/call_events.h"

namespace {

// The character reported for a key code; 0 for a code that reports nothing
// (the letters A to D among them).
char reported_character(int32_t key) {
  if (key >= 0 && key <= 9) return static_cast<char>('0' + key);
  switch (key) {
    case 10: return '*';
    case 11: return '#';
    case 16: return 'R';
    case 31: return 'S';
    case '*':
    case '#':
    case 'F': return static_cast<char>(key);
    default: break;
  }
  if (key >= '0' && key <= '9') return static_cast<char>(key);
  return 0;
}

// The legs of rtp_destinations in use, in ascending port order.
template <class Visit>
void each_destination(const call_port& leg, Visit visit) {
  for (int32_t index : leg.rtp_destinations) {
    call_port* d = call_port_at(index);
    if (d != nullptr && !d->is_free()) visit(*d);
  }
}

}  // namespace

void call_port::handle_dtmf(int32_t event) {
  static const profiler entry("handle_dtmf");
  profiler_stack_guard in_handle(entry);
  const char c = reported_character(event);
  if (c != 0) out_dtmf(port_index, c);
}

// A leg with a telephone-event payload type of its own relays its keys as
// events; INFO would give the far end every key twice.
void call_port::forward_dtmf_info(int32_t event) {
  if (payload_map.payload_type_of(codec_id_telephone_event) >= 0) return;
  each_destination(*this, [event](call_port& d) {
    if (d.info_dtmf) d.send_info_dtmf(static_cast<int8_t>(event));
  });
}

void call_port::forward_aoc_info(const str& body) {
  each_destination(*this, [&body](call_port& d) { d.send_info_aoc(body); });
}

void call_port::forward_text_info(const str& body) {
  each_destination(*this, [&body](call_port& d) { d.send_info_text(body); });
}
