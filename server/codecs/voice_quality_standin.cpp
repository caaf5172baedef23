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
