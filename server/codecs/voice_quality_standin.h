// Conference rooms.
//
// Stand-in until the conference mixer exists: a room keeps its members and
// what it plays. Used as parts of call legs under srv_run_mutex.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "foundation/str.h"
#include "server/media_files_standin.h"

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
