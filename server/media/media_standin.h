// Media behaviour of a call leg that the server core calls before the media
// parts are built: datagram reception, RTP destinations and pass-through
// mode, prompts and music on hold, capture and fax. The stand-ins only keep
// state or report to on_media_datagram, which is null in the program.
// Server side, srv_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/ip_address.h"
#include "foundation/str.h"

struct call_port;

enum media_datagram_kind : int { media_rtp, media_rtcp, media_t38 };
extern void (*on_media_datagram)(int32_t port, int kind, const str& data, const ip_endpoint& source);

void set_port_playback_speed(call_port& leg, int32_t speed);
void set_moh_gain(call_port& leg, int32_t gain);
void set_moh_gain_step(call_port& leg, int32_t step);
void set_moh_gain_target(call_port& leg, int32_t target);
void set_call_mute(call_port& leg, bool flag);
void set_fax_detection(call_port& leg, bool flag);
