// The audio mixer of a conference room: every 10 ms it adds up the latest
// frame of each member and of the announcement being played, hands each
// member the sum without its own part, and writes the whole sum to the
// room's recordings.
//
// Frames are 160 bytes, 80 samples of 16-bit linear audio at 8000 Hz in
// host byte order. A level gate keeps members who mostly listen out of the
// mix, so their line noise does not pile up in a large room; a member's
// queue holds at most 6 frames, which bounds the delay it can build up to
// 60 ms. The timer runs two ticks every 20 ms and does not catch up after
// a delay.
//
// Server side, srv_run_mutex held: ticks on the media timer queue, joins,
// leaves and frames from the media and SIP threads, announcements and
// recordings from the control side's messages.
#pragma once

#include <cstdint>
#include <map>

#include "foundation/str.h"
#include "foundation/timer.h"
#include "server/media_files_standin.h"

struct confmix_participant {
  static constexpr int32_t ring_slots = 8;
  static constexpr int32_t max_queued = 6;
  int32_t read = 0;   // ring index of the next frame to mix
  int32_t write = 0;  // ring index of the next free slot
  str ring[ring_slots];
  str current;             // this tick's frame, empty when none came
  int32_t in_level = 0;    // smoothed peak of what the member sends
  int32_t out_level = 0;   // smoothed peak of what the member hears
  int32_t threshold = 1024;

  int32_t queued() const {
    const int32_t n = write - read;
    return n < 0 ? n + ring_slots : n;
  }
};

struct confmix_recording {
  str file_name;
  record_file file;
  int32_t format = 0;
  int32_t max_seconds = 0;
  bool keep_existing = false;
};

struct confmix {
  int32_t id = 0;
  timer mix_timer;
  uint64_t next_due = 0;  // monotonic ns
  audio_reader announcement;
  str playlist;  // files still to play, blank-separated
  bool muted = false;
  int32_t log_id = 0;
  std::map<int32_t, confmix_participant> participants;  // by port index
  std::map<str, confmix_recording> recordings;          // by the control side's name

  confmix(int32_t log_number, int32_t conference_id);
  confmix(const confmix&) = delete;
  confmix& operator=(const confmix&) = delete;

  // Port indexes 0-1023 only. join registers the leg's conference input and
  // starts the timer with the first member; leave undoes both.
  void join(int32_t port);
  void leave(int32_t port);
  // One 10-ms frame a member sent.
  void put_frame(int32_t port, const str& frame);
  // Drops what the member had queued (a key press ended); its gate threshold stays.
  void reset_participant(int32_t port);
  void play_announcement(const str& files);
  // An empty file name stops the recording of that name.
  void set_recording(const str& name, const str& file_name, int32_t format, int32_t max_seconds, bool keep_existing);
  void end_recordings();
  // One 10-ms mixing step.
  void mix_tick();
  // Arms the timer for next_due.
  void schedule();
};

// The mixers by conference id (non-zero).
extern std::map<int32_t, confmix> conference_mixers;
int32_t confmix_count();
// The mixer of the id, made with the log number when there is none.
confmix& conference_mixer(int32_t id, int32_t log_number);
// The timer's work for the mixer of the id: two ticks and the next due time;
// nothing when the mixer is gone.
void confmix_timer(int32_t id);
void set_conference_mute(confmix& conference, bool flag);
