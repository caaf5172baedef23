// The recording files of a leg and the one leg its RTP goes to.
//
// A leg records its audio into any number of files at once, each under a
// key the control side chooses ("tape", "record" ...); the media sources
// hand each open file 10 ms of the leg's audio (both directions mixed, or
// one direction per channel for the two-channel format) unless recording
// is muted. The file work itself is the file-writer thread's.
//
// Server side: the message handlers change the table on the SIP timer
// thread and the media thread reads it, both with srv_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "server/media_files.h"

struct call_port;

// Format codes of a recording file.
constexpr int32_t record_format_none = 0;     // no file: the recording stops
constexpr int32_t record_format_linear = 1;   // 16-bit linear, one channel
constexpr int32_t record_format_linear2 = 2;  // 16-bit linear, one channel per direction
constexpr int32_t record_format_ulaw = 7;     // G.711 u-law
constexpr int32_t record_format_gsm = 49;     // GSM 6.10

// The format code of a recording request's format word and target: an
// empty target stops (0); "true" and "gsm" give GSM, "linear" and "linear2"
// the linear forms, any other word (the empty one too) u-law. The words
// are compared exactly.
int32_t record_format_code(const str& format, const str& target);

// One recording file of a leg, under its key in call_port::record_files.
struct record_entry {
  str name;             // the file name as requested
  record_file file;     // the open recording
  int32_t format = 0;   // 49, 1, 2 or 7
  int32_t limit = 0;    // most seconds written, 0 no limit
  bool append = false;  // continue a file that has content
};

// The recording under the key gets the new name when it is closed; no
// recording under the key: nothing.
void change_record_filename(call_port& port, const str& key, const str& name);
// connected_port from rtp_destinations: its one index, else -1. Before a
// re-INVITE.
void update_connected_port(call_port& port);
// connected_port = index when 0 <= index < 1024, else unchanged.
void set_connected_port(call_port& port, int32_t index);
