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

// What the administrator's mail about a BYE after a media loss shows of
// one leg.
struct leg_media_summary {
  int32_t packets_sent = 0, packets_received = 0;
  str send_codec, receive_codec;  // codec names; empty when none
  str address;                    // remote signalling IP, IPv6 in brackets
  str local_mode, remote_mode;    // direction words of the two descriptions
  int32_t sequence_sent = 0, sequence_received = 0;
  str user_agent;
  str quality_report;
};

// Body of that mail: the silence in seconds with one decimal, then the leg
// that sent the BYE and the other leg.
str media_loss_mail_body(const str& local_uri, const str& remote_uri, int64_t silence_ms,
                         const leg_media_summary& disconnecting, const leg_media_summary& other);
