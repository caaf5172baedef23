// Control-side senders of the recording and capture requests that need
// nothing but their arguments: recording of a leg or a conference room,
// recording mute, the final name of a recording file, the capture of a leg
// and the transmitted SIP packets of a leg for its capture. Each build_
// function returns the whole message (one outer field of its kind); each
// post_ function posts it down with kadmel_post. Senders that read settings
// or tables, and the conference recording register, live in
// pbx/soap/recording.h.
//
// Control side only (ctrl_run_mutex held); the builders are pure.
#pragma once

#include <cstdint>

#include "foundation/str.h"

struct ip_endpoint;

// Kind 75. max_duration (s) goes only with a non-empty target and when
// above 0; the prompt list (already expanded) only when not empty.
str build_set_recording(const str& call_id, const str& name, const str& target, const str& format,
                        int32_t max_duration, bool append, const str& prompt_list);
// Kind 86, with max_duration as in kind 75.
str build_set_conf_recording(int32_t conference, const str& name, const str& target, const str& format,
                             int32_t max_duration, bool append);
str build_end_conf_recording(int32_t conference);                                // kind 87
str build_set_mute_recording(const str& call_id, bool muted);                    // kind 70
str build_change_record_filename(const str& call_id, const str& name, const str& target);  // kind 5
// Kind 72; the directory goes only with a call object id above 0.
str build_set_pcap(const str& call_id, int32_t cobj_id, const str& directory);
// Kind 0: a packet the control side transmitted for the leg at port_index.
str build_pcap_sip_packet(int32_t port_index, const str& packet, const ip_endpoint& source,
                          const ip_endpoint& destination);

void post_set_mute_recording(const str& call_id, bool muted);
void post_change_record_filename(const str& call_id, const str& name, const str& target);
void post_pcap_sip_packet(int32_t port_index, const str& packet, const ip_endpoint& source,
                          const ip_endpoint& destination);
