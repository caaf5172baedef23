// Live RTP streams as music-on-hold sources ("rtp:" port ":" codec word).
//
// One receiver per local UDP port: it owns the port's sockets, checks and
// decodes the RTP that arrives and keeps the last 1024 decoded samples in a
// ring, from which any number of legs read at their own 16-bit positions.
// Only senders that an enabled manual access-list entry admits are heard: a
// hold stream is otherwise an open door for anyone to talk into every held
// call. The streams live for the rest of the process once a source names
// their port.
//
// Media thread (or a server-side handler), srv_run_mutex held;
// rtp_stream_mutex guards the rings and write positions besides.
#pragma once

#include <cstdint>
#include <map>

#include "foundation/ip_address.h"
#include "foundation/mutex.h"
#include "foundation/str.h"
#include "foundation/udp_socket.h"
#include "server/codecs/codec_registry.h"
#include "server/codecs/codec_state.h"

constexpr int32_t rtp_stream_ring_size = 1024;  // samples; divides 65536

struct rtp_stream {
  udp_socket socket4;
  udp_socket socket6;
  int16_t ring[rtp_stream_ring_size] = {};
  uint16_t write_pos = 0;  // samples stored so far, wrapping at 65536
  int32_t port = 0;
  int32_t codec = codec_id_internal;
  str ssrc;                        // the 4 SSRC bytes of the accepted sender
  uint64_t last_packet_time = 0;   // monotonic ns of the last accepted packet
  codec_state state;
  ip_endpoint last_refused;        // the sender the refusal was last logged for

  // Opens the port's sockets of the enabled families (a failed open leaves
  // that socket closed).
  void open(int32_t local_port);
  bool is_open() const { return socket4.is_open() || socket6.is_open(); }
  // "l16l", "l16b", "pcmu", "pcma" (exactly, lower case); anything else L16B.
  void set_codec(const str& word);
  uint16_t write_position() const { return write_pos; }
  // One received datagram from sender.
  void on_rtp(const str& data, const ip_endpoint& sender);
};

extern std::map<int32_t, rtp_stream> rtp_streams;  // by local port
extern mutex rtp_stream_mutex;
int32_t rtp_stream_count();

// count samples (host byte order) from the ring at the caller's position,
// which moves on and is kept within the 1024 samples behind the write
// position (compared modulo 65536). resync first puts it 512 + count/2
// samples behind the write position.
str get_samples(rtp_stream& stream, uint16_t& position, bool resync, int32_t count);
