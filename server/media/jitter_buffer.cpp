#include "server/media/jitter_buffer.h"

#include "foundation/profiler.h"
#include "server/call_port/call_port.h"
#include "server/codecs/confmix.h"
#include "server/media/jitter_order.h"
#include "server/media/rfc4733_events.h"

static_assert(jitter_slots == jitter_capacity, "one depth for the buffer and its rules");

namespace {

constexpr int32_t rendered_output_limit = 5120;  // bytes of tone one flush may add

void render_event(call_port& port, const str& payload, str& output) {
  const int32_t duration = (payload.at(2) << 8) | payload.at(3);
  const int32_t event = payload.at(0);
  while (port.dtmf_rendered < duration && output.length() < rendered_output_limit) {
    output += dtmf_tone_fill(port.dtmf_render_tone, event);
    port.dtmf_rendered += dtmf_tone_samples;
  }
}

}  // namespace

str flush_jitter_buffer(call_port& port, int32_t n) {
  static const profiler entry("flush_jitter_buffer");
  profiler_stack_guard in_flush(entry);
  str output;
  for (int32_t k = 0; k < n && port.jitter_count > 0; ++k) {
    jitter_entry& first = port.jitter_entries[0];
    if (is_audio_codec(first.codec)) {
      output += codec_decode(port.codec, first.codec, first.payload, true);
      port.dtmf_rendered = 0;
      port.dtmf_render_tone.reset();
    } else if (first.codec == codec_id_telephone_event && port.rfc4733_pt >= 0 &&
               first.payload.length() >= 4) {
      render_event(port, first.payload, output);
    }
    jitter_note_played(port, first.sequence);
    jitter_drop_first(port);
  }
  return output;
}

void run_through_jitter_buffer(call_port& port, int32_t sequence, int32_t codec, const str& payload,
                               bool reset, str& output, bool& gap) {
  static const profiler entry("run_through_jitter_buffer");
  profiler_stack_guard in_buffer(entry);
  jitter_offer(port, sequence, codec, payload, reset, gap,
               [&port, &output] { output += flush_jitter_buffer(port, 1); });
}

bool is_audio_codec(int32_t codec) {
  if (codec < 0) return false;
  if (codec == codec_id_internal) return true;
  static const char* const audio[] = {"PCMU/8000", "PCMA/8000", "GSM/8000", "G726-32/8000",
                                      "G722/8000", "G729/8000", "opus/48000", "L16/8000",
                                      "L16L/8000", "L16B/8000"};
  // Codec ids are small and fixed once given: the answer is kept per id.
  static signed char known[256];
  if (codec < 256 && known[codec] != 0) return known[codec] > 0;
  const str name = codec_rtpmap_name(codec);
  bool found = false;
  for (const char* each : audio)
    if (name.equals_nocase_cstring(each)) found = true;
  if (codec < 256) known[codec] = found ? 1 : -1;
  return found;
}

bool statistics_enabled(const call_port& port) { return port.xr_stats.enabled; }

bool fax_takes_audio(const fax_modem& fax) {
  return fax.state == 3 || fax.state == 4 || fax.state == 7 || fax.state == 8;
}

bool fax_page_gap(const fax_modem& fax) { return fax.state == 7 && fax.page_gap; }

bool conference_is_muted(const confmix& room) { return room.muted; }

str take_detected_digits(dtmf_detector& detector) {
  str keys = detector.keys;
  detector.keys = str();
  return keys;
}

void queue_dtmf_event(call_port& port, int32_t source_port, int32_t kind, int32_t timestamp,
                      const str& prefix, int32_t event) {
  const int32_t i = port.find_sender(source_port, kind);
  if (i < 0) return;
  sender_queue& q = port.senders[i];
  q.read = 0;
  q.write = 1;
  const char e = static_cast<char>(event);
  q.frames[0] = prefix + str(&e, 1);
  q.codecs[0] = codec_id_telephone_event;
  q.timestamps[0] = timestamp;
}
