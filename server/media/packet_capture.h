// Packet capture of calls: every leg that the control side puts into the
// same capture id writes its SIP, RTP and RTCP packets into one shared PCAP
// file, so the file shows the whole call. A leg keeps its SIP packets from
// its start until it joins a capture (so a capture switched on after
// routing still holds the first INVITE); media packets are only taken while
// the leg is capturing. The file is finished when the last leg leaves.
//
// The operations are call_port's (set_pcap, pcap_add_sip, pcap_close,
// pcap_add_rtp; server/call_port/call_port.h). Server side, srv_run_mutex
// held; the map below has no lock of its own.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>

#include "foundation/ip_address.h"
#include "foundation/str.h"
#include "server/codecs/pcap_writer.h"

// A SIP packet a leg keeps until it joins a capture.
struct pcap_packet {
  str packet;
  ip_endpoint source;
  ip_endpoint destination;
  uint64_t time_ns = 0;  // monotonic
};

// What a leg keeps at most while it is not capturing: beyond it the oldest
// packets go, so a long call that is never captured does not grow without
// end. Each packet counts its length plus pcap_pending_entry_bytes.
constexpr int32_t pcap_pending_limit_bytes = 65536;
constexpr int32_t pcap_pending_entry_bytes = 64;

struct pcap_pending_list {
  std::deque<pcap_packet> packets;
  int32_t bytes = 0;  // accounted as above

  // Appends a private copy of the packet, then drops the oldest while over the limit.
  void push(const str& packet, const ip_endpoint& source, const ip_endpoint& destination, uint64_t time_ns);
  void clear() {
    packets.clear();
    bytes = 0;
  }
  bool empty() const { return packets.empty(); }
  size_t size() const { return packets.size(); }
};

// One capture: the legs (port indexes) writing into it and its file.
struct pcap_recording {
  std::set<int32_t> members;
  pcap_writer file;
};

// By capture id; an entry lives from its first member to its last.
extern std::map<int32_t, pcap_recording> pcap_recordings;

// The capture file name of a prefix and capture id: "%s-%04x.pcap". A
// prefix that is absolute or climbs out with a ".." segment gives the
// empty name (the capture is refused).
str pcap_file_name(const str& prefix, int32_t id);
