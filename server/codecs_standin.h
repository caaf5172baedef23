// Codec ids of the static RTP payload types and their rtpmap names.
//
// Stand-in until the codecs exist: the static and default payload types
// only, and the per-leg codec types without any coding behind them. The
// functions are pure; the types are used as parts of a call leg under
// srv_run_mutex.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <vector>

#include "foundation/str.h"

// The codec of a static payload type in the default map; -1 for none.
int32_t default_codec_of_payload_type(int32_t payload_type);
// "PCMU/8000" and the like; empty for an unknown codec id.
str codec_rtpmap_name(int32_t codec);
// The payload type of a codec in the default map; -1 for none.
int32_t default_payload_type(int32_t codec);
// Codec ids fixed at start-up.
extern const int32_t telephone_event_codec;  // "telephone-event/8000"
extern const int32_t opus_codec;             // "opus/48000"
extern const int32_t g729_codec;             // "G729/8000"
// Codec ids in preference order, copied into each leg at its set-up.
extern std::list<int32_t> codec_preference_list;

// Working state of every codec of a leg.
struct codec_state {
  void reset() {}
};

// A leg's payload types: payload type to codec id and back, and the codec order.
struct payload_map {
  std::map<int32_t, int32_t> codec_by_type;
  std::map<int32_t, int32_t> type_by_codec;
  std::vector<int32_t> order;
  void set(int32_t payload_type, int32_t codec) {
    codec_by_type[payload_type] = codec;
    type_by_codec[codec] = payload_type;
  }
  void clear() {
    codec_by_type.clear();
    type_by_codec.clear();
    order.clear();
  }
  int32_t codec_of(int32_t payload_type) const {
    auto found = codec_by_type.find(payload_type);
    return found == codec_by_type.end() ? -1 : found->second;
  }
  int32_t payload_type_of(int32_t codec) const {
    auto found = type_by_codec.find(codec);
    return found == type_by_codec.end() ? -1 : found->second;
  }
};

// Voice-quality statistics of a leg.
struct rtcp_xr {
  bool enabled = false;
  void reset() { enabled = false; }
};

// A conference room: its members by port index and what it plays.
struct confmix {
  bool muted = false;
  int32_t domain_id = 0;
  std::set<int32_t> members;
  str playing;        // the announcement word being played, empty when none
  str pending_words;  // what follows it
  void add_port(int32_t index) { members.insert(index); }
  void remove_port(int32_t index) { members.erase(index); }
  bool empty() const { return members.empty(); }
  void destroy() { members.clear(); }
  void play_announcement(const str& list);
};
// Rooms by conference number (non-zero).
extern std::map<int32_t, confmix> conference_rooms;
void set_conference_mute(confmix& conference, bool flag);
