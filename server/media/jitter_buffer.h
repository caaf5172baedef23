// The jitter buffer of a call leg: four received packets held in sequence
// order until they are played. Its fields live in the leg (call_port); used
// on the media thread under srv_run_mutex.
#pragma once

#include <cstdint>

#include "foundation/str.h"

struct call_port;
struct fax_modem;
struct confmix;
struct codec_state;
struct dtmf_detector;

constexpr int32_t jitter_capacity = 4;

// One buffered packet.
struct jitter_entry {
  int32_t sequence = 0;  // extended: the RTP sequence number with the count of wraps above it
  int32_t codec = 0;     // codec id from the leg's payload map
  str payload;           // the bytes after the RTP header
};

// Offers one received packet (sequence: the extended sequence number);
// appends the 16-bit linear samples of every packet released to output and
// sets gap when a packet was given up. reset empties the buffer first (a
// new SSRC).
void run_through_jitter_buffer(call_port& port, int32_t sequence, int32_t codec, const str& payload,
                               bool reset, str& output, bool& gap);
// Releases the first n entries; their samples.
str flush_jitter_buffer(call_port& port, int32_t n);
// Codecs whose payloads decode to audio (telephone events and comfort noise do not).
bool is_audio_codec(int32_t codec);

// What the RTP reception asks on its way.
bool statistics_enabled(const call_port& port);
bool fax_takes_audio(const fax_modem& fax);
bool fax_page_gap(const fax_modem& fax);
bool conference_is_muted(const confmix& room);
// The keys the leg's in-band DTMF detector collected since the last call;
// empties its list.
str take_detected_digits(dtmf_detector& detector);
// Makes the queue of port fed by (source_port, kind) hold exactly one
// telephone-event frame: the 4 time-stamp bytes and the event.
void queue_dtmf_event(call_port& port, int32_t source_port, int32_t kind, int32_t timestamp,
                      const str& prefix, int32_t event);
