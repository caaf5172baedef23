#include "server/codecs_standin.h"

namespace {

struct static_codec {
  int32_t payload_type;
  const char* rtpmap;
};

// The codec id is the row number.
constexpr static_codec static_codecs[] = {
    {0, "PCMU/8000"},    {3, "GSM/8000"},           {8, "PCMA/8000"},
    {9, "G722/8000"},    {18, "G729/8000"},         {13, "CN/8000"},
    {96, "G726-32/8000"}, {97, "opus/48000"},       {101, "telephone-event/8000"},
};
constexpr int32_t static_codec_count = sizeof(static_codecs) / sizeof(static_codecs[0]);

}  // namespace

int32_t default_codec_of_payload_type(int32_t payload_type) {
  for (int32_t i = 0; i < static_codec_count; ++i)
    if (static_codecs[i].payload_type == payload_type) return i;
  return -1;
}

str codec_rtpmap_name(int32_t codec) {
  if (codec < 0 || codec >= static_codec_count) return str();
  return str(static_codecs[codec].rtpmap);
}

int32_t default_payload_type(int32_t codec) {
  if (codec < 0 || codec >= static_codec_count) return -1;
  return static_codecs[codec].payload_type;
}

const int32_t g729_codec = 4;
const int32_t opus_codec = 7;
const int32_t telephone_event_codec = 8;
std::list<int32_t> codec_preference_list = {0, 2, 8};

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
