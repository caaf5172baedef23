// Message kinds and field tags of the SIP packet messages between the
// halves: a received packet going down (38), a packet to transmit (58), a
// connection to keep open (67), and the instant-message reports (34, 35).
// Both halves read and write these; plain constants.
#pragma once

#include <cstdint>

enum sip_packet_kind : int32_t {
  kind_incoming_im = 34,
  kind_im_response = 35,
  kind_sip_packet = 38,
  kind_sip_transmit = 58,
  kind_extend_connection = 67,
};

enum sip_packet_tag : int32_t {
  tag_address = 4,            // raw 4 or 16 address bytes
  tag_body = 15,              // body text (kinds 34; inside a packet field)
  tag_caller_number = 17,
  tag_call_id = 19,
  tag_domain_id = 43,
  tag_local_endpoint = 45,    // nested 4 and 101
  tag_max_duration = 48,
  tag_start_line = 54,        // packet field: start line and first headers, placeholders
  tag_from = 57,
  tag_plain_header = 59,      // packet field: header text without placeholders
  tag_length_name = 60,       // packet field: name of the length header
  tag_filled_header = 61,     // packet field: header text with placeholders
  tag_port_index = 64,        // call leg (kind 58); registration key (kind 34)
  tag_connection_name = 66,
  tag_packet = 73,
  tag_caller_name = 85,
  tag_cseq_method = 88,
  tag_port = 101,
  tag_media_port = 126,
  tag_trusted_peer = 127,
  tag_server_name = 128,
  tag_source_endpoint = 134,
  tag_subject = 140,
  tag_to = 144,
  tag_transport = 145,
  tag_trunk = 146,
  tag_content_type = 149,
};
