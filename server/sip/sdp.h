// Session descriptions (SDP bodies of offers and answers).
//
// An sdp models what the system reads directly from a description: origin,
// session name, time, bandwidth and connection address, and per media
// description its type, port, transport, formats and direction. Every other
// line is kept verbatim as an attribute line, in text order, and written back
// unchanged. Parsing never fails: any text gives a description, with empty
// members for what is missing.
//
// Both types are plain copyable values without shared state. They are used on
// the thread that owns the enclosing SIP message or call leg; the default
// constructor and reset draw from the system's random source.
#pragma once

#include <vector>

#include "foundation/str.h"

// Words the SDP code and the call legs compare with and build from.
extern const str sdp_media_audio;           // "audio"
extern const str sdp_media_video;           // "video"
extern const str sdp_media_image;           // "image": T.38 fax
extern const str sdp_transport_avp;         // "RTP/AVP"
extern const str sdp_transport_savp;        // "RTP/SAVP": SRTP with SDES keys
extern const str sdp_transport_savpf;       // "RTP/SAVPF"
extern const str sdp_transport_dtls_savpf;  // "UDP/TLS/RTP/SAVPF"
extern const str sdp_transport_udptl;       // "udptl": T.38
extern const str sdp_format_t38;            // "t38"
extern const str sdp_line_sendrecv;         // "a=sendrecv"
extern const str sdp_line_sendonly;         // "a=sendonly"
extern const str sdp_line_recvonly;         // "a=recvonly"
extern const str sdp_line_inactive;         // "a=inactive"
extern const str sdp_type_offer;            // "offer"
extern const str sdp_type_answer;           // "answer"
extern const str sdp_crypto_field;          // "a=crypto": first ":"-field of an SDES key line
extern const str sdp_address_placeholder;   // "{x-pre-adrs}": filled with the media address on sending

// One media description (an m= line and the lines after it).
struct sdp_media {
  str media_type;  // "audio", "video", "image" or any other word
  str port;        // as text: may hold a port, a slash and a count
  str transport;   // "RTP/AVP", "RTP/SAVP", "udptl" or any other word
  std::vector<str> formats;     // payload type numbers, or "t38"
  std::vector<str> attributes;  // every other line of the section, whole, in order
  str direction;   // empty or one of the four direction lines, whole

  // Value of the first attribute of that name, empty when there is none (a
  // flag attribute without value gives empty too).
  str get_attribute(const str& name) const;
  std::vector<str> get_attribute_list(const str& name) const;
  // "rtpmap" value for the payload type ("0 PCMU/8000"), empty when none.
  str get_rtpmap(int payload_type) const;
  str get_ptime() const;
  // Removes the first rtpmap line of that payload type only.
  void remove_rtpmap(int payload_type);
};

class sdp {
 public:
  str type;             // "offer", "answer" or empty; set by the call leg, never in the text
  str origin_user;      // o= field 1
  str session_id;       // o= field 2, decimal text
  str session_version;  // o= field 3, decimal text; the call leg increments it
  str origin_address;   // o= field 6
  str time;             // t= value
  str session_name;     // s= value
  str bandwidth;        // b= value (modifier, colon, value)
  str connection;       // c= field 3
  std::vector<str> attributes;  // session-level lines with "a=", direction lines excepted
  std::vector<sdp_media> media;

  // Defaults: origin user and session name "-", time "0 0", a fresh random
  // session id with the version equal to it.
  sdp();
  // Parses the text; members start empty.
  explicit sdp(const str& text);

  void reset();

  // Direction word of the first audio media description ("sendrecv" ... or
  // empty); "sendrecv" when there is no audio media description.
  str get_audio_direction() const;
  void set_audio_direction(const str& word);
  // True when there is no media or the first media description has no format.
  bool is_empty() const;
  str get_attribute(const str& name) const;
  str get_media_port(const str& media_type) const;

  // SDP text with "{x-pre-ipv}" after "IN" in the o= and c= lines. Without
  // include_crypto, SDES key lines are left out and "RTP/SAVP" is written as
  // "RTP/AVP".
  str to_string(bool include_crypto) const;
  // Equal when both write the same text without keys.
  bool operator==(const sdp& other) const;
  bool operator!=(const sdp& other) const { return !(*this == other); }
};

// True for a line of at least three characters beginning with "a=".
bool is_attribute_line(const str& line);
// The line without its first two characters.
str attribute_body(const str& line);
