// Codec ids, the rtpmap names behind them and the payload-type maps.
//
// A codec id is handed out at run time, one per distinct rtpmap name (case
// ignored, channel count dropped), from 1 upward in order of first sight; the
// twelve names the system implements are interned first, so they always hold
// the ids 1 to 12. 0 is the internal format (16-bit linear, host order,
// 8000 Hz) and -1 means none. Ids are never reused and names never removed.
//
// Every call port owns a payload_map for its peer's payload types; the
// process-wide default_payload_map holds the static payload types and the
// system's codec preference list. All of it is used by server-side code
// holding srv_run_mutex (init_codecs runs before the server threads start).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/str.h"

// The well-known ids; set by init_codecs, which always gives them these values.
extern int32_t codec_id_telephone_event;  // "telephone-event/8000"
extern int32_t codec_id_pcmu;             // "PCMU/8000"
extern int32_t codec_id_pcma;             // "PCMA/8000"
extern int32_t codec_id_gsm;              // "GSM/8000"
extern int32_t codec_id_g726;             // "G726-32/8000"
extern int32_t codec_id_g722;             // "G722/8000"
extern int32_t codec_id_g729;             // "G729/8000"
extern int32_t codec_id_opus;             // "opus/48000"
extern int32_t codec_id_cn;               // "CN/8000"
extern int32_t codec_id_l16;              // "L16/8000"
extern int32_t codec_id_l16l;             // "L16L/8000"
extern int32_t codec_id_l16b;             // "L16B/8000"
constexpr int32_t codec_id_internal = 0;
// "AAL2-G726-32/8000" (codes packed in the opposite nibble order to RFC
// 3551's G726-32); -1 until a peer names it.
extern int32_t codec_id_aal2_g726;

// Payload type <-> codec id of one media leg. The maps are small sorted
// arrays: a leg rarely has more than a dozen pairs, and the media loop looks
// up one pair per packet without touching the heap.
struct payload_map {
  using pairs = std::vector<std::pair<int32_t, int32_t>>;  // sorted by first
  pairs by_payload_type;            // payload type -> codec id
  pairs by_codec;                   // codec id -> payload type
  std::vector<int32_t> preference;  // codec order; the default map's is the system list

  void set(int32_t payload_type, int32_t codec);
  int32_t codec_of(int32_t payload_type) const { return find(by_payload_type, payload_type); }
  int32_t payload_type_of(int32_t codec) const { return find(by_codec, codec); }
  void clear();

 private:
  static int32_t find(const pairs& in, int32_t key) {
    for (const auto& p : in) {
      if (p.first == key) return p.second;
      if (p.first > key) break;
    }
    return -1;
  }
};

extern payload_map default_payload_map;

// Interns the twelve names in their fixed order and registers the static
// payload types of the default map. Called once by main before the threads.
void init_codecs();
// Id of an rtpmap name, adding the name when it is new; -1 for the empty name.
int32_t codec_id_of_name(const str& name);
// Id of one word of a codec list: a payload-type number (-1 when it has no
// default codec) or a codec's encoding or short name; 0 when it names nothing.
int32_t codec_id_of_short_name(const str& word);
// The rtpmap name as first given; empty for an unknown id.
str codec_rtpmap_name(int32_t codec);
int32_t default_codec_of_payload_type(int32_t payload_type);
int32_t default_payload_type_of_codec(int32_t codec);
// Rebuilds default_payload_map.preference from the setting codec_preference;
// telephone-event always comes last.
void load_codec_preference();
