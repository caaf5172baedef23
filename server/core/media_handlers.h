// Server-side handlers of the media routing, mute, conference, file and fax
// requests: who hears whom (kinds 6, 7, 10), the reset of every server call
// (kind 49), leg and conference mute and conference announcements (kinds
// 4, 9, 8), the audio-file cache and file deletion (kinds 2, 12) and fax on
// a leg (kinds 66, 79, 85).
//
// Called by kadmel_dispatch with the kind's payload on the SIP timer thread,
// srv_run_mutex held. They send nothing back.
#pragma once

#include "foundation/str.h"

void soap_change_rtp_dest(const str& payload);
void soap_clear_rtp_dest(const str& payload);
void soap_connect_calls(const str& payload);
void soap_reset(const str& payload);
void soap_call_mute(const str& payload);
void soap_conf_mute(const str& payload);
void soap_play_conference_annoucement(const str& payload);
void soap_audio_flush(const str& payload);
void soap_delete_file(const str& payload);
void soap_fax_detection(const str& payload);
void ssoap_start_t38(const str& payload);
void soap_add_fax_page(const str& payload);
