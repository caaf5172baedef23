// Voice-quality statistics of a leg (RTCP-XR) and conference rooms.
//
// Stand-in until the voice-quality reports and the conference mixer exist:
// the record keeps the peer's a=rtcp-xr options and nothing else, a room
// keeps its members and what it plays. Used as parts of call legs under
// srv_run_mutex.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "foundation/str.h"
#include "server/media_files.h"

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

  // What the RTCP of the leg hands over and takes. The peer's receiver
  // reference time (type 4) with the monotonic receive time; its DLRR
  // (type 5) with the own SSRC and the wall-clock time in ms; a round-trip
  // sample in 1/65536 s. At each report: the VoIP metrics and statistics
  // summary for the peer's SSRC, then the XR packet (empty: none is sent)
  // and the VoIP metrics block it held. Stand-in: nothing is computed, the
  // round-trip samples go to the observer.
  str voip_metrics_block;
  void on_rrtr(const str& block, uint64_t receive_ns) { (void)block, (void)receive_ns; }
  void on_dlrr(const str& own_ssrc, const str& block, uint64_t now_ms) { (void)own_ssrc, (void)block, (void)now_ms; }
  void add_rtt(int32_t sample);
  void compute_voip_metrics(const str& peer_ssrc, int32_t codec, int32_t packet_ms) {
    (void)peer_ssrc, (void)codec, (void)packet_ms;
  }
  void compute_stat_summary(const str& peer_ssrc) { (void)peer_ssrc; }
  str build_packet(const str& peer_ssrc, const str& own_ssrc, uint64_t now_ns) {
    (void)peer_ssrc, (void)own_ssrc, (void)now_ns;
    return str();
  }
};

// A conference room: its members by port index, what it plays and the
// recordings it keeps.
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
  // The room's recordings by name; the mix is not written to them yet.
  std::map<str, record_file> recordings;
  // An empty file name stops the recording of that name; otherwise it is
  // (re)started on the file with the format code, limit and append flag.
  void set_recording(const str& name, const str& file, int32_t format, int32_t max_seconds, bool keep_existing);
  // Closes every recording of the room.
  void end_recordings();
};
// Rooms by conference number (non-zero).
extern std::map<int32_t, confmix> conference_rooms;
void set_conference_mute(confmix& conference, bool flag);
