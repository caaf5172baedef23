// Control-side senders of the media requests that need nothing but their
// arguments: media routing, conference mute, the audio-file cache, file
// deletion, playback speed and fax. Each build_ function returns the whole
// message (one outer field of its kind); each post_ function posts it down
// with kadmel_post. Senders that read tables live in pbx/soap/media.h.
//
// Control side only (ctrl_run_mutex held); the builders are pure.
#pragma once

#include <cstdint>

#include "foundation/str.h"

str build_change_rtp_dest(const str& leg, const str& receiver);          // kind 6
str build_clear_rtp_dest(const str& leg);                                // kind 7
str build_connect_calls(const str& first, const str& second);            // kind 10
str build_conf_mute(const str& conference, bool muted);                  // kind 9
str build_audio_flush(const str& file);                                  // kind 2
str build_delete_file(const str& file, bool cache_only);                 // kind 12
str build_playback_speed(const str& leg, int32_t speed);                 // kind 73
str build_fax_detection(const str& leg, bool enabled);                   // kind 66
str build_start_t38(const str& leg, const str& fax_file, bool ced, bool t38);  // kind 79
str build_add_fax_page(const str& leg, const str& page, int32_t page_count);  // kind 85
str build_call_mute(const str& leg, bool muted);                         // kind 4
str build_conference_announcement(const str& conference, const str& list);  // kind 8

void post_change_rtp_dest(const str& leg, const str& receiver);
void post_clear_rtp_dest(const str& leg);
void post_connect_calls(const str& first, const str& second);
void post_conf_mute(const str& conference, bool muted);
void post_audio_flush(const str& file);
void post_playback_speed(const str& leg, int32_t speed);
void post_fax_detection(const str& leg, bool enabled);
void post_start_t38(const str& leg, const str& fax_file, bool ced, bool t38);
void post_add_fax_page(const str& leg, const str& page, int32_t page_count);

// Asks the server to drop the file from its audio-file cache and, unless
// cache_only, to delete it; then reports the deletion of the domain's file
// through after_file_deletion_posted.
void post_delete_file(int32_t domain, const str& file, bool cache_only);

// Reports a posted deletion of the domain's file; does nothing by default.
// The table database's owner sets it at start-up.
extern void (*after_file_deletion_posted)(int32_t domain, const str& file);
// Observer of post_delete_file, called first; null unless a test sets it.
extern void (*on_post_delete_file)(int32_t domain, const str& file);
