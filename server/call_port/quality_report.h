// The text of a call leg's RFC 6035 "VQSessionReport: CallTerm" body, built
// from the values the leg gathers (call_port::quality_report fills them).
// Pure: any thread.
#pragma once

#include <cstdint>

#include "foundation/ip_address.h"
#include "foundation/str.h"

struct quality_report_fields {
  uint64_t stop_seconds = 0;     // wall clock, seconds since 1970
  uint64_t talk_seconds = 0;     // whole seconds since the connect
  bool connected = false;        // the leg has a connect time
  str call_id;
  str from_id;                   // remote party as name-addr text
  str to_id;                     // local party as name-addr text
  int32_t payload_type = -1;     // of the send codec; -1 leaves SessionDesc out
  str codec_name;                // rtpmap name of the send codec, "PCMU/8000"
  int32_t packet_ms = 0;         // packet duration of the send codec
  int32_t frame_octets = 0;      // frame size of the send codec
  ip_endpoint remote_media;      // empty address leaves both address lines out
  str local_address;             // binary address toward the remote media
  int32_t local_port = 0;
  str local_ssrc, remote_ssrc;   // 4 bytes each
  str user_agent;
  bool incoming = false;         // incoming legs have no x-SIPmetrics line
  str sip_metrics, sip_term;
  str local_metrics;             // RTCP-XR metric lines, each ending in CR LF
  str remote_metrics;
  str remote_user_agent;
};

str quality_report_text(const quality_report_fields& f);
// "YYYY-MM-DDThh:mm:ssZ" of seconds since 1970, in UTC.
str report_timestamp(uint64_t seconds);
