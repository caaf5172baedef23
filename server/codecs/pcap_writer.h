// The writer of one packet-capture file: packets of a call (SIP, RTP, RTCP)
// are queued with their addresses and time stamps, kept in time order and
// handed in batches to the file-writer thread as classic little-endian PCAP
// records (Ethernet link type), each payload behind a made-up Ethernet,
// IPv4 or IPv6 and UDP header.
//
// Time stamps follow the wall clock at the first packet and the monotonic
// clock after it, so a capture of several hours keeps its spacing even when
// the wall clock is set. Nothing is written for a file that never got a
// packet. One writer serves every leg of a call; server side, srv_run_mutex
// held. The writer only builds bytes; the file work is the file writer's.
#pragma once

#include <cstdint>
#include <map>

#include "foundation/ip_address.h"
#include "foundation/str.h"

struct pcap_writer {
  struct packet {
    ip_endpoint source;
    ip_endpoint destination;
    str payload;
  };

  uint64_t start_ms = 0;  // wall clock (ms since 1970) of the first packet; 0 none yet
  uint64_t start_ns = 0;  // its monotonic time
  int32_t log_id = 0;     // handed to the file writer with every write
  str file_name;          // empty = closed
  bool new_file = true;   // the next write starts the file with the global header
  std::map<uint64_t, packet> queue;  // by time stamp, µs since 1970
  int32_t queued_bytes = 0;          // payloads plus 50 per packet

  // A batch is handed over as soon as the queue accounts for more than this.
  static constexpr int32_t batch_bytes = 16384;
  static constexpr int32_t per_packet_bytes = 50;

  // Another name finishes the current file first; the same name changes nothing.
  void open(int32_t id, const str& name);
  // Queues a packet sent or received at time_ns (monotonic). Packets whose
  // source or destination has no address are dropped.
  void add(const str& payload, const ip_endpoint& source, const ip_endpoint& destination, uint64_t time_ns);
  void add_now(const str& payload, const ip_endpoint& source, const ip_endpoint& destination);
  // Writes out the queue; final closes the file in the file writer. Without
  // a file name the queue is kept.
  void flush(bool final);
  // A final flush, then back to closed, ready for a new file.
  void close();
};

// The 24-byte global header of a capture file.
str pcap_global_header();
// Appends one complete record (record header, Ethernet, IP, UDP, payload)
// to out. IPv6 when the source address has 16 bytes, IPv4 otherwise. A
// record longer than the snap length (65535) is cut to it, with its true
// length in the record header and 16-bit length fields at their largest.
void pcap_append_record(str& out, uint64_t stamp_us, const ip_endpoint& source,
                        const ip_endpoint& destination, const str& payload);
// The Internet checksum of the 16-bit big-endian sum (folded, complemented;
// 0 is written as 0xFFFF).
uint16_t internet_checksum(uint32_t sum);
// Sum of the big-endian 16-bit words of the bytes (an odd last byte is the
// high byte of a word), added to start.
uint32_t internet_sum(const char* data, int32_t length, uint32_t start);
