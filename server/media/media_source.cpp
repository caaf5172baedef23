#include "server/media/media_source.h"

#include "foundation/profiler.h"
#include "foundation/str_util.h"
#include "server/call_port/call_port.h"
#include "server/call_port/port_table.h"
#include "server/core/call_events.h"
#include "server/media/sender_ring.h"

namespace {


const str& zero_frame() {
  static const str zeros = str::str_repeat('\0', frame_bytes);
  return zeros;
}

// The single sender of the fast path, or null when both or neither are used.
sender_queue* single_sender(call_port& leg) {
  const bool a = leg.senders[0].source_port >= 0;
  const bool b = leg.senders[1].source_port >= 0;
  if (a == b) return nullptr;
  return a ? &leg.senders[0] : &leg.senders[1];
}

str take_oldest(sender_queue& q, int32_t& codec) { return ring_take(q, codec); }

void report_play_end(call_port& leg) {
  // Clearing the pending flag here keeps the next frame from reporting the
  // same end again (with the play list already emptied).
  if (leg.play_report_end) out_end_of_play_list(leg.port_index, leg.play_spec);
  leg.play_pending = false;
}

// Opens the queue's next file and adds its first 10 ms when all came.
void open_next(call_port& leg, str& mix) {
  if (leg.play_queue.empty()) return;
  leg.player.open(leg.play_queue.front(), leg.play_open_flag);
  leg.play_queue.pop_front();
  const str samples = leg.player.read(frame_bytes);
  if (samples.length() == frame_bytes) add_signal(mix, samples);
}

void mix_prompt(call_port& leg, str& mix) {
  static const profiler entry("play");
  profiler_stack_guard in_play(entry);
  if (!leg.player.is_open()) {
    if (leg.play_pending) report_play_end(leg);
    return;
  }
  if (!leg.playback_ready) {
    if (leg.state_code < 200 || leg.tx_packets > 50) leg.playback_ready = true;
    return;
  }
  const str samples = leg.player.read(frame_bytes);
  if (samples.length() == frame_bytes) {
    add_signal(mix, samples);
    return;
  }
  leg.player.close();
  if (!leg.play_queue.empty()) {
    static const profiler read_entry("read file");
    profiler_stack_guard in_read(read_entry);
    open_next(leg, mix);
    return;
  }
  report_play_end(leg);
  if (leg.play_loop) {
    static const profiler loop_entry("play loop");
    profiler_stack_guard in_loop(loop_entry);
    if (leg.play_queue.empty())
      for (const str& word : split_to_vector(leg.play_spec, ' ')) leg.play_queue.push_back(word);
    open_next(leg, mix);
  } else {
    leg.play_spec.clear();
    leg.play_queue.clear();
  }
}

void feed_recordings(call_port& leg, const str& mix) {
  static const profiler entry("rec");
  profiler_stack_guard in_rec(entry);
  bool mono = !leg.listeners.empty();
  bool stereo = false;
  for (const auto& [name, entry_] : leg.record_files) {
    if (entry_.format == 2)
      stereo = true;
    else
      mono = true;
  }
  const str received = leg.get_recording();
  str mono_mix, stereo_mix;
  if (mono) {
    mono_mix = zero_frame();
    set_signal(mono_mix, mix);
    if (!received.empty()) add_signal(mono_mix, received);
  }
  if (stereo) {
    str sent = zero_frame();
    set_signal(sent, mix);
    stereo_mix = stereo_signal(sent, received);
  }
  if (!leg.recording_muted)
    for (auto& [name, entry_] : leg.record_files)
      if (!name.empty() && entry_.file.is_open()) entry_.file.write(entry_.format == 2 ? stereo_mix : mono_mix);
  if (!leg.listeners.empty()) leg.send_to_listeners(mono_mix);
}

}  // namespace

int32_t call_port::find_sender(int32_t source_port, int32_t kind) const {
  for (int32_t i = 0; i < 2; ++i)
    if (senders[i].source_port == source_port && senders[i].kind == kind) return i;
  return -1;
}

void add_audio(call_port& target, int32_t source_port, int32_t kind, int32_t codec, const str& frame) {
  const int32_t i = target.find_sender(source_port, kind);
  if (i >= 0) ring_append(target.senders[i], codec, frame);
}

void add_audio(call_port& target, int32_t source_port, int32_t kind, int32_t codec, int32_t timestamp,
               const str& frame) {
  const int32_t i = target.find_sender(source_port, kind);
  if (i >= 0) ring_insert(target.senders[i], codec, timestamp, frame);
}

void call_port::send_to_listeners(const str& frame) {
  for (int32_t index : listeners)
    if (call_port* listener = call_port_at(index)) add_audio(*listener, port_index, 1, codec_id_internal, frame);
}

void call_port::add_recording(const str& frame) {
  if (recording_count() >= 15) return;
  if (rec_write < 0 || rec_write > 15) return;
  rec_ring[rec_write] = frame;
  rec_write = ring_next(rec_write);
}

str call_port::get_recording() {
  if (recording_count() == 0) return str();
  str frame = rec_ring[rec_read];
  rec_read = ring_next(rec_read);
  return frame;
}

int32_t call_port::recording_count() const { return (rec_write - rec_read + 16) % 16; }

void call_port::mix_moh(str& dst, const str& moh) {
  mix_moh_samples(dst, moh, moh_fade{moh_gain, moh_gain_step, moh_gain_target});
}

str call_port::get_10ms(int32_t out_codec) {
  if (sender_queue* s = single_sender(*this)) {
    if (!player.is_open() && !moh_active() && record_files.empty() && listeners.empty() &&
        !!tx_codec_state.decoder_pending.empty()) {
      if (ring_count(*s) == 0) {
        rx_lost += 1;
        return codec_encode(tx_codec_state, out_codec, zero_frame());
      }
      if (s->codecs[s->read] == out_codec) {
        int32_t codec = -1;
        return take_oldest(*s, codec);
      }
    }
  }
  str mix;
  if (!tx_codec_state.decoder_pending.empty()) {
    mix = codec_next_10ms(tx_codec_state);
  } else if (fax.state == 0) {
    static const profiler entry("buffer");
    mix = zero_frame();
    for (sender_queue& q : senders) {
      if (ring_count(q) == 0) continue;
      profiler_stack_guard in_buffer(entry);
      int32_t codec = -1;
      const str frame = take_oldest(q, codec);
      add_signal(mix, codec_decode(tx_codec_state, codec, frame, false));
    }
  } else {
    mix = fax.output(frame_samples);
  }
  mix_prompt(*this, mix);
  if (moh_active()) {
    static const profiler entry("moh");
    profiler_stack_guard in_moh(entry);
    const str music = moh_reader.fetch(frame_bytes);
    if (music.length() == frame_bytes) mix_moh(mix, music);
  }
  if (!record_files.empty() || !listeners.empty()) feed_recordings(*this, mix);
  return codec_encode(tx_codec_state, out_codec, mix);
}
