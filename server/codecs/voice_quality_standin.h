// Conference rooms.
//
// Stand-in until the conference mixer exists: a room keeps its members and
// what it plays. Used as parts of call legs under srv_run_mutex.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "foundation/str.h"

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
