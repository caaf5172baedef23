#include "server/codecs/confmix.h"

#include <cstring>

#include "foundation/clock.h"
#include "server/call_port/port_table.h"
#include "server/codecs/codec_registry.h"
#include "server/media/media_source.h"

namespace {

constexpr int32_t samples = 80;
constexpr int32_t bytes = 2 * samples;
constexpr uint64_t timer_period_ns = 20000000;  // two ticks

bool valid_port(int32_t port) { return port >= 0 && port < call_port_count; }

int32_t peak_of(const int16_t* s) {
  int32_t peak = 0;
  for (int32_t i = 0; i < samples; ++i)
    if (s[i] > peak) peak = s[i];
  return peak;
}

int16_t clip(int32_t v) { return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v)); }

}  // namespace

std::map<int32_t, confmix> conference_mixers;

int32_t confmix_count() { return static_cast<int32_t>(conference_mixers.size()); }

confmix& conference_mixer(int32_t id, int32_t log_number) {
  return conference_mixers.try_emplace(id, log_number, id).first->second;
}

void set_conference_mute(confmix& conference, bool flag) { conference.muted = flag; }

confmix::confmix(int32_t log_number, int32_t conference_id) : id(conference_id), log_id(log_number) {}

void confmix::schedule() {
  mix_timer.callback(media_timer_queue, timer_due{next_due}, callback_argument(&confmix_timer, id));
}

void confmix_timer(int32_t id) {
  auto found = conference_mixers.find(id);
  if (found == conference_mixers.end()) return;
  confmix& m = found->second;
  m.mix_tick();
  m.mix_tick();
  m.next_due += timer_period_ns;
  const uint64_t now = clock_ns();
  if (m.next_due < now) m.next_due = now;
  m.schedule();
}

void confmix::join(int32_t port) {
  if (!valid_port(port)) return;
  const bool first = participants.empty();
  participants.try_emplace(port);
  if (call_port* leg = call_port_at(port))
    if (leg->find_sender(port, 2) < 0) leg->add_source(port, 2);
  if (first) {
    next_due = clock_ns();
    schedule();
  }
}

void confmix::leave(int32_t port) {
  if (!valid_port(port)) return;
  if (call_port* leg = call_port_at(port)) leg->drop_source(port, 2);
  participants.erase(port);
  if (participants.empty()) mix_timer.clear();
}

void confmix::put_frame(int32_t port, const str& frame) {
  if (frame.empty()) return;
  auto found = participants.find(port);
  if (found == participants.end()) return;
  confmix_participant& p = found->second;
  if (frame.length() == bytes) {
    int16_t s[samples];
    std::memcpy(s, frame.data(), bytes);
    const int32_t peak = peak_of(s);
    p.in_level = peak <= p.in_level ? (p.in_level * 127 + peak) / 128 : (p.in_level * 7 + peak) / 8;
    if (p.in_level < p.threshold) {
      // Quiet under a loud room: the member mostly listens, its noise stays out.
      if (peak <= p.out_level / 2 && p.in_level <= p.out_level / 2 && p.out_level >= 1024) {
        if (p.threshold >= 1025) p.threshold = p.threshold * 2047 / 2048;
        return;
      }
    } else if (p.in_level > 4 * p.threshold) {
      p.threshold = p.threshold * 256 / 255;
    }
  }
  if (p.queued() >= confmix_participant::max_queued) return;
  p.ring[p.write] = frame;
  p.write = (p.write + 1) % confmix_participant::ring_slots;
}

void confmix::reset_participant(int32_t port) {
  auto found = participants.find(port);
  if (found == participants.end()) return;
  confmix_participant& p = found->second;
  p.read = p.write = 0;
  p.in_level = p.out_level = 0;
}

void confmix::play_announcement(const str& files) {
  if (!announcement.is_open()) {
    announcement.open(files.field(0, ' '), false);
    playlist = files.field_rest(1, ' ');
    return;
  }
  playlist = playlist.empty() ? files : playlist + str(" ") + files;
}

void confmix::set_recording(const str& name, const str& file_name, int32_t format, int32_t max_seconds,
                            bool keep_existing) {
  if (file_name.empty()) {
    auto found = recordings.find(name);
    if (found == recordings.end()) return;
    found->second.file.close();
    recordings.erase(found);
    return;
  }
  confmix_recording& r = recordings[name];
  r.file_name = file_name;
  r.format = format;
  r.max_seconds = max_seconds;
  r.keep_existing = keep_existing;
  r.file.open(static_cast<uint32_t>(log_id), file_name, static_cast<uint32_t>(format),
              max_seconds > 0 ? static_cast<uint32_t>(max_seconds) : 0, keep_existing);
}

void confmix::end_recordings() {
  for (auto& [name, r] : recordings) r.file.close();
  recordings.clear();
}

void confmix::mix_tick() {
  int32_t sum[samples] = {};
  int16_t s[samples];
  for (auto& [port, p] : participants) {
    if (p.queued() == 0) {
      p.current.clear();
      continue;
    }
    p.current = p.ring[p.read];
    p.ring[p.read].clear();
    p.read = (p.read + 1) % confmix_participant::ring_slots;
    if (p.current.length() != bytes) continue;
    std::memcpy(s, p.current.data(), bytes);
    for (int32_t i = 0; i < samples; ++i) sum[i] += s[i];
  }
  if (announcement.is_open()) {
    const str words = announcement.read(bytes);
    if (words.length() == bytes) {
      std::memcpy(s, words.data(), bytes);
      for (int32_t i = 0; i < samples; ++i) sum[i] += s[i];
    } else {
      announcement.close();
      if (!playlist.empty()) {
        const str next = playlist.field(0, ' ');
        playlist = playlist.field_rest(1, ' ');
        announcement.open(next, false);
      }
    }
  }
  for (auto& [port, p] : participants) {
    if (!valid_port(port)) continue;
    int16_t out[samples];
    if (p.current.length() == bytes) {
      std::memcpy(s, p.current.data(), bytes);
      for (int32_t i = 0; i < samples; ++i) out[i] = clip(sum[i] - s[i]);
    } else {
      for (int32_t i = 0; i < samples; ++i) out[i] = clip(sum[i]);
    }
    const int32_t peak = peak_of(out);
    p.out_level = peak <= p.out_level ? (p.out_level * 63 + peak) / 64 : (p.out_level * 3 + peak) / 4;
    if (call_port* leg = call_port_at(port)) add_audio(*leg, port, 2, codec_id_internal, str(out, bytes));
  }
  if (recordings.empty()) return;
  int16_t out[samples];
  for (int32_t i = 0; i < samples; ++i) out[i] = clip(sum[i]);
  const str whole(out, bytes);
  for (auto& [name, r] : recordings)
    if (!r.file_name.empty() && r.file.is_open()) r.file.write(whole);
}
