#include "server/codecs_standin.h"

#include "foundation/str_util.h"

namespace {

struct static_codec {
  int32_t payload_type;
  const char* rtpmap;
};

// The codec id is the row number plus one: 0 is the internal linear codec,
// and 0 or less names no codec in a control-side list.
constexpr int32_t first_codec_id = 1;
constexpr static_codec static_codecs[] = {
    {0, "PCMU/8000"},    {3, "GSM/8000"},           {8, "PCMA/8000"},
    {9, "G722/8000"},    {18, "G729/8000"},         {13, "CN/8000"},
    {96, "G726-32/8000"}, {97, "opus/48000"},       {101, "telephone-event/8000"},
};
constexpr int32_t static_codec_count = sizeof(static_codecs) / sizeof(static_codecs[0]);

// Names met in received rtpmap lines beyond the static table, lower-cased;
// their ids follow the table's. Server side, srv_run_mutex held.
std::vector<str>& learned_codec_names() {
  static std::vector<str> names;
  return names;
}

// Lower case, at most two "/" parts, g729a as g729.
str rtpmap_key(const str& name) {
  str key = name.trim_set(white_space).to_lower();
  const int32_t first = key.find_char('/');
  if (first >= 0) {
    const int32_t second = key.substr_from(first + 1).find_char('/');
    if (second >= 0) key = key.left(first + 1 + second);
  }
  if (key.equals_cstring("g729a/8000")) key = str("g729/8000");
  return key;
}

int32_t static_codec_of_key(const str& key) {
  for (int32_t i = 0; i < static_codec_count; ++i)
    if (key.equals_nocase_cstring(static_codecs[i].rtpmap)) return i + first_codec_id;
  return -1;
}

struct short_codec_name {
  const char* word;
  int32_t payload_type;
};
constexpr short_codec_name short_codec_names[] = {
    {"ulaw", 0},  {"pcmu", 0},   {"alaw", 8},  {"pcma", 8},  {"gsm", 3},  {"cn", 13},
    {"g729", 18}, {"g729a", 18}, {"g722", 9},  {"opus", 97}, {"g726", 96}, {"g726-32", 96},
};

}  // namespace

int32_t default_codec_of_payload_type(int32_t payload_type) {
  for (int32_t i = 0; i < static_codec_count; ++i)
    if (static_codecs[i].payload_type == payload_type) return i + first_codec_id;
  return -1;
}

str codec_rtpmap_name(int32_t codec) {
  const int32_t row = codec - first_codec_id;
  if (row >= 0 && row < static_codec_count) return str(static_codecs[row].rtpmap);
  const std::vector<str>& learned = learned_codec_names();
  const int32_t index = row - static_codec_count;
  if (index >= 0 && index < static_cast<int32_t>(learned.size())) return learned[static_cast<size_t>(index)];
  return str();
}

int32_t default_payload_type(int32_t codec) {
  const int32_t row = codec - first_codec_id;
  if (row < 0 || row >= static_codec_count) return -1;
  return static_codecs[row].payload_type;
}

int32_t codec_id_of_name(const str& name) {
  const str key = rtpmap_key(name);
  if (key.empty()) return -1;
  const int32_t known = static_codec_of_key(key);
  if (known >= 0) return known;
  std::vector<str>& learned = learned_codec_names();
  for (size_t i = 0; i < learned.size(); ++i)
    if (learned[i] == key) return static_cast<int32_t>(i) + static_codec_count + first_codec_id;
  learned.push_back(key);
  return static_cast<int32_t>(learned.size() - 1) + static_codec_count + first_codec_id;
}

int32_t codec_id_of_short_name(const str& word) {
  if (word.is_decimal()) {
    const int32_t codec = default_codec_of_payload_type(word.to_int());
    return codec < 0 ? 0 : codec;
  }
  for (const short_codec_name& s : short_codec_names)
    if (word.equals_nocase_cstring(s.word)) return default_codec_of_payload_type(s.payload_type);
  const int32_t known = static_codec_of_key(rtpmap_key(word));
  return known < 0 ? 0 : known;
}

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

const int32_t internal_codec = 0;
const int32_t g729_codec = 5;
const int32_t opus_codec = 8;
const int32_t telephone_event_codec = 9;
std::list<int32_t> codec_preference_list = {1, 3, 9};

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

str codec_encode(codec_state&, int32_t codec, const str& samples) {
  if (codec == internal_codec) return samples;
  return str::str_repeat(codec == 3 ? '\xD5' : '\xFF', samples.length() / 2);  // 3: PCMA
}

str codec_decode(codec_state&, int32_t codec, const str& payload, bool) {
  if (codec == internal_codec) return payload;
  return str::str_repeat('\0', 2 * payload.length());
}

int32_t codec_by_rtpmap_name(const str& name) { return static_codec_of_key(name); }
