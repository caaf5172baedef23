#include "server/codecs/voice_quality_standin.h"

#include "foundation/str_util.h"
#include "server/standin_observer_standin.h"

std::map<int32_t, confmix> conference_rooms;

void confmix::play_announcement(const str& list) {
  if (playing.empty()) {
    playing = list.field(0, ' ');
    pending_words = list.field_rest(1, ' ');
    return;
  }
  pending_words = pending_words.empty() ? list : pending_words + str(" ") + list;
}

void set_conference_mute(confmix& conference, bool flag) { conference.muted = flag; }

void confmix::set_recording(const str& name, const str& file, int32_t format, int32_t max_seconds,
                            bool keep_existing) {
  if (file.empty()) {
    auto found = recordings.find(name);
    if (found == recordings.end()) return;
    found->second.close();
    recordings.erase(found);
    return;
  }
  recordings[name].open(static_cast<uint32_t>(domain_id), file, static_cast<uint32_t>(format),
                        max_seconds > 0 ? static_cast<uint32_t>(max_seconds) : 0, keep_existing);
}

void confmix::end_recordings() {
  for (auto& [name, recording] : recordings) recording.close();
  recordings.clear();
}
