// Recording metadata (RFC 7865) of a recording leg: the leg that calls a
// session recording server and sends it a copy of the recorded call's
// audio carries this document beside its SDP in every INVITE it sends
// ("application/rs-metadata+xml").
//
// Plain value types: default construction is empty, copies share nothing
// (the port table copies a leg's record with the leg). The record belongs
// to its call_port and is used on the server side with srv_run_mutex held.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/str.h"

struct rs_group {
  str group_id;
  str associate_time;
  str disassociate_time;
  str to_xml() const;
};

struct rs_session {
  str session_id;
  std::vector<str> sip_session_ids;
  std::vector<str> reasons;
  str group_ref;
  str start_time;
  str stop_time;
  str to_xml() const;
  bool empty() const { return session_id.empty(); }
  void clear() { *this = rs_session(); }
};

struct rs_name_id {
  str aor;
  str name;
};

struct rs_participant {
  str participant_id;
  std::vector<rs_name_id> name_ids;
  str to_xml() const;
};

struct rs_stream {
  str stream_id;
  str session_id;
  str label;
  str to_xml() const;
};

struct rs_session_recording_assoc {
  str session_id;
  str associate_time;
  str disassociate_time;
  str to_xml() const;
};

struct rs_participant_session_assoc {
  str participant_id;
  str session_id;
  str associate_time;
  str disassociate_time;
  str to_xml() const;
};

struct rs_participant_stream_assoc {
  str participant_id;
  std::vector<str> send;
  std::vector<str> recv;
  str to_xml() const;
};

struct rs_metadata {
  str start_time;
  str end_time;
  std::vector<rs_group> groups;
  rs_session session;
  std::vector<rs_participant> participants;
  std::vector<rs_stream> streams;
  std::vector<rs_session_recording_assoc> session_recording_assocs;
  std::vector<rs_participant_session_assoc> participant_session_assocs;
  std::vector<rs_participant_stream_assoc> participant_stream_assocs;

  // The whole document; it ends with the closing recording tag, no line feed.
  str to_xml() const;
  // Empty exactly when the session has no id: a filled record never is.
  bool empty() const { return session.empty(); }
  void clear();
};

// A time in seconds since 1970 as "YYYY-MM-DDThh:mm:ssZ", always in UTC
// (GMT), whatever the system's or the tenant's time zone.
str rs_time(uint32_t seconds);

// Fills the recording leg's record when its recording is set up: the start
// time (now), the session id (the recording leg's Call-ID) and one
// participant per leg of the recorded call: the recorded leg at
// recorded_index and the legs its RTP goes to, in ascending port index,
// each named by the URI and display name of its remote party. Indexes out
// of range and free slots are skipped.
void fill_recording_metadata(rs_metadata& metadata, const str& call_id, int32_t recorded_index);
