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
// The codec of an rtpmap name (encoding name compared without case, then
// the clock rate); -1 for an unknown one.
int32_t codec_by_rtpmap_name(const str& name);
// The payload type of a codec in the default map; -1 for none.
int32_t default_payload_type(int32_t codec);
// Codec ids of rtpmap encoding names: the lower-cased name with a third "/"
// part (a channel count) dropped, "g729a/8000" taken as "g729/8000"; a name
// not known yet gets the next free id. -1 for the empty name.
int32_t codec_id_of_name(const str& name);
// The codec one word of a control-side codec list names: a decimal number
// names the codec of that default payload type; otherwise, without regard to
// case, an rtpmap encoding name or a short name (ulaw, alaw, gsm, cn, g729,
// g722, opus, g726); 0 or less when the word names no codec.
int32_t codec_id_of_short_name(const str& word);
extern const int32_t internal_codec;         // 16-bit linear at 8000 Hz
// Codec ids fixed at start-up.
extern const int32_t telephone_event_codec;  // "telephone-event/8000"
extern const int32_t opus_codec;             // "opus/48000"
extern const int32_t g729_codec;             // "G729/8000"
// Codec ids in preference order, copied into each leg at its set-up.
extern std::list<int32_t> codec_preference_list;

// Working state of every codec of a leg.
struct codec_state {
  str pending;  // decoded samples kept back from a frame longer than 10 ms
  void reset() { pending.clear(); }
  void reset_encoder(int32_t codec) { (void)codec; }
  bool has_pending() const { return !pending.empty(); }
  str take_pending() {
    str first = pending.left(160);
    pending = pending.substr_from(160);
    return first;
  }
};

// Samples (16-bit linear, 8000 Hz) in a codec and back. Stand-in: the
// internal codec is itself; any other codec carries silence, one byte per
// sample.
str codec_encode(codec_state& state, int32_t codec, const str& samples);
str codec_decode(codec_state& state, int32_t codec, const str& payload, bool whole);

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
  // The peer's a=rtcp-xr options: maxima of the RLE and receipt-time
  // blocks (0 = not asked for) and flags.
  int32_t peer_loss_rle = 0;
  int32_t peer_dup_rle = 0;
  int32_t peer_rcpt_times = 0;
  bool peer_rcvr_rtt = false;
  bool peer_stat_summary = false;
  bool peer_voip_metrics = false;
  bool peer_has_options = false;
  void reset() { enabled = false; }
  // Interarrival jitter and loss of received RTP (time stamp and arrival in 8 kHz units).
  void add_jitter(uint32_t timestamp, uint32_t arrival) { (void)timestamp, (void)arrival; }
  void add_loss(int32_t extended_sequence, uint32_t timestamp, uint32_t arrival) {
    (void)extended_sequence, (void)timestamp, (void)arrival;
  }
  // Reads the blank-separated options of an a=rtcp-xr value (RFC 3611).
  void set_peer_options(const str& value);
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
  // A member's 10 ms of linear audio for the mix; the end of its DTMF event.
  void put_frame(int32_t port, const str& frame) { (void)port, (void)frame; }
  void reset_participant(int32_t port) { (void)port; }
};
// Rooms by conference number (non-zero).
extern std::map<int32_t, confmix> conference_rooms;
void set_conference_mute(confmix& conference, bool flag);
