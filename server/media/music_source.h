// The media source of a call leg: the continuous audio, above all music on
// hold, that a leg plays while the call control wants it. A source is a
// file, looped by the leg's own audio reader, or a live RTP stream shared by
// every leg on its port ("rtp:" port ":" codec word; rtp_stream.h).
//
// A file starts by its mode: empty in step with a process-wide clock (every
// leg hears the same part of the file at the same moment), "begin" at the
// start, "last" where this leg stopped playing music the last time
// (moh_last_position). The mode becomes "false" once the start is made.
//
// Server side, srv_run_mutex held (set in the set-music handler, fetch on
// the media thread).
#pragma once

#include <cstdint>
#include <map>

#include "foundation/str.h"
#include "server/media_files_standin.h"

struct media_source {
  int32_t kind = 0;      // 0 file, 2 RTP stream
  str name;              // the source text; empty: no source
  uint16_t stream_position = 0;
  audio_reader reader;
  str mode;              // "", "begin", "last"; "false" after the start
  int32_t port = 0;      // the stream's UDP port (kind 2)
  int32_t key = 0;       // the leg's port index

  void set(int32_t leg_key, const str& source, const str& start_mode);
  void clear();
  bool is_active() const { return !name.empty(); }
  // nbytes of 16-bit linear audio at 8000 Hz (160 from the media clock).
  str fetch(int32_t nbytes);

 private:
  str main_read(int32_t nbytes);
};

// Port index -> position in ms in the file that leg played last.
extern std::map<int32_t, int64_t> moh_last_position;
