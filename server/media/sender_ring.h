// The ring of a leg's sender queue: 16 entries of 10 ms frames with their
// codec ids and RTP time stamps, at most 15 in use, over any queue with the
// fields read, write, frames, codecs and timestamps. Frames beyond 15 are
// dropped; the ordered form keeps the queue sorted by time stamp.
//
// Header-only; the queues belong to a leg, used under srv_run_mutex.
#pragma once

#include <cstdint>
#include <utility>

#include "foundation/str.h"

constexpr int32_t sender_ring_entries = 16;
constexpr int32_t sender_ring_limit = 15;

inline int32_t ring_next(int32_t i) { return i == sender_ring_entries - 1 ? 0 : i + 1; }
inline int32_t ring_previous(int32_t i) { return i == 0 ? sender_ring_entries - 1 : i - 1; }

template <class Queue>
int32_t ring_count(const Queue& q) {
  return (q.write - q.read + sender_ring_entries) % sender_ring_entries;
}

// Appends a frame 80 time-stamp units after the entry before it.
template <class Queue>
void ring_append(Queue& q, int32_t codec, const str& frame) {
  if (ring_count(q) >= sender_ring_limit) return;
  q.frames[q.write] = frame;
  q.codecs[q.write] = codec;
  q.timestamps[q.write] = q.timestamps[ring_previous(q.write)] + 80;
  q.write = ring_next(q.write);
}

// Inserts a frame by time stamp (signed 32-bit distance, so wrapping time
// stamps order correctly); an equal time stamp goes before the queued one.
template <class Queue>
void ring_insert(Queue& q, int32_t codec, int32_t timestamp, const str& frame) {
  if (ring_count(q) >= sender_ring_limit) return;
  int32_t place = q.write;
  while (place != q.read) {
    const int32_t before = ring_previous(place);
    const int32_t distance =
        static_cast<int32_t>(static_cast<uint32_t>(q.timestamps[before]) - static_cast<uint32_t>(timestamp));
    if (distance < 0) break;
    q.frames[place] = std::move(q.frames[before]);
    q.codecs[place] = q.codecs[before];
    q.timestamps[place] = q.timestamps[before];
    place = before;
  }
  q.frames[place] = frame;
  q.codecs[place] = codec;
  q.timestamps[place] = timestamp;
  q.write = ring_next(q.write);
}

// Removes the oldest frame; codec gets its codec id.
template <class Queue>
str ring_take(Queue& q, int32_t& codec) {
  str frame = std::move(q.frames[q.read]);
  q.frames[q.read].clear();
  codec = q.codecs[q.read];
  q.read = ring_next(q.read);
  return frame;
}

// Keeps only the newest n frames.
template <class Queue>
void ring_keep_newest(Queue& q, int32_t n) {
  if (ring_count(q) <= n) return;
  q.read = q.write - n;
  if (q.read < 0) q.read += sender_ring_entries;
}
