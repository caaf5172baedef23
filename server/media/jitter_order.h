// The ordering rules of a leg's jitter buffer, over any record with its
// four fields (jitter_entries, jitter_count, jitter_played,
// jitter_played_count): duplicates are ignored, a full buffer gives up its
// oldest entry, a packet is inserted by sequence number behind entry 0, and
// entry 0 plays as soon as its successor is there. Playing an entry (its
// samples) is the caller's; the leg's buffer is in jitter_buffer.cpp.
//
// Header-only; the record belongs to one leg on the media thread.
#pragma once

#include <cstdint>
#include <utility>

#include "foundation/str.h"

constexpr int32_t jitter_slots = 4;

template <class Buffer>
bool jitter_has(const Buffer& b, int32_t sequence) {
  for (int32_t i = 0; i < b.jitter_played_count; ++i)
    if (b.jitter_played[i] == sequence) return true;
  for (int32_t i = 0; i < b.jitter_count; ++i)
    if (b.jitter_entries[i].sequence == sequence) return true;
  return false;
}

// Removes entry 0 and moves the others down.
template <class Buffer>
void jitter_drop_first(Buffer& b) {
  for (int32_t i = 1; i < b.jitter_count; ++i) b.jitter_entries[i - 1] = std::move(b.jitter_entries[i]);
  b.jitter_count -= 1;
  b.jitter_entries[b.jitter_count].payload.clear();
}

// Remembers a played sequence number, the oldest of four giving way.
template <class Buffer>
void jitter_note_played(Buffer& b, int32_t sequence) {
  if (b.jitter_played_count == jitter_slots) {
    for (int32_t i = 1; i < jitter_slots; ++i) b.jitter_played[i - 1] = b.jitter_played[i];
    b.jitter_played_count -= 1;
  }
  b.jitter_played[b.jitter_played_count++] = sequence;
}

// Offers one packet; play() releases entry 0 (and appends its samples
// wherever the caller keeps them). gap is set when an entry was given up.
template <class Buffer, class Play>
void jitter_offer(Buffer& b, int32_t sequence, int32_t codec, const str& payload, bool reset, bool& gap,
                  Play play) {
  if (reset) {
    for (int32_t i = 0; i < b.jitter_count; ++i) b.jitter_entries[i].payload.clear();
    b.jitter_count = 0;
    b.jitter_played_count = 0;
  }
  if (jitter_has(b, sequence)) return;
  if (b.jitter_count == jitter_slots) {
    jitter_drop_first(b);
    gap = true;
  }
  // Entry 0 is the next to play and is never displaced.
  int32_t at = b.jitter_count == 0 ? 0 : 1;
  while (at < b.jitter_count && b.jitter_entries[at].sequence < sequence) ++at;
  for (int32_t i = b.jitter_count; i > at; --i) b.jitter_entries[i] = std::move(b.jitter_entries[i - 1]);
  b.jitter_entries[at].sequence = sequence;
  b.jitter_entries[at].codec = codec;
  b.jitter_entries[at].payload = payload;
  b.jitter_count += 1;
  while (b.jitter_count >= 2 && b.jitter_entries[1].sequence == b.jitter_entries[0].sequence + 1) play();
}
