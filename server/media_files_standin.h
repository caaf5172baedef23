// The prompt readers, music sources and the RTP receive streams of music
// sources. (The file writer and recording files are in server/media_files.h;
// the multicast sending sockets in server/media/rtp_destination.h.)
//
// Stand-in until prompts and music play: readers read nothing; the stream
// table is empty in the program. Server side, srv_run_mutex held.
#pragma once

#include <cstdint>
#include <list>
#include <map>

#include "foundation/ip_address.h"
#include "foundation/str.h"
#include "foundation/udp_socket.h"
#include "server/media_files.h"

// One RTP receive stream of a music source, shared per port number.
struct rtp_stream {
  udp_socket socket4;
  udp_socket socket6;
  void on_rtp(const str& data, const ip_endpoint& source);
};
extern std::map<int32_t, rtp_stream> rtp_streams;  // by port number

// Observer; null in the program.
extern void (*on_rtp_stream_datagram)(const str& data, const ip_endpoint& source);

// A leg's prompt reader: one prompt file, pause or tone text at a time.
struct audio_reader {
  str file;         // what is open, empty when closed
  int32_t speed = 1;
  bool open(const str& name, bool flag) {
    (void)flag;
    file = name;
    return true;
  }
  bool is_open() const { return !file.empty(); }
  void close() {
    file = str();
    speed = 1;
  }
  // Up to count bytes of samples: none.
  str read(int32_t count) { (void)count; return str(); }
};

// A leg's music-on-hold source; active while its file text is not empty.
struct moh_source {
  str file;
  str seek;
  audio_reader reader;
  void start(int32_t port_index, const str& name, const str& option) {
    (void)port_index;
    file = name;
    seek = option;
  }
  void stop(int32_t port_index) {
    (void)port_index;
    file = str();
    seek = str();
    reader.close();
  }
  str read(int32_t count) { return reader.read(count); }
};

// Removes the leg's entry from the audio-file streaming table.
void drop_file_stream(int32_t port_index);
