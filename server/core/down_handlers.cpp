#include "server/core/down_handlers.h"

#include "server/core/media_handlers.h"
#include "server/core/playback_handlers.h"

const down_handler_row down_handler_rows[] = {
    {2, soap_audio_flush},
    {4, soap_call_mute},
    {6, soap_change_rtp_dest},
    {7, soap_clear_rtp_dest},
    {8, soap_play_conference_annoucement},
    {9, soap_conf_mute},
    {10, soap_connect_calls},
    {12, soap_delete_file},
    {49, soap_reset},
    {66, soap_fax_detection},
    {69, soap_set_mohfile},
    {73, soap_set_playback_speed},
    {74, soap_set_playfile},
    {79, ssoap_start_t38},
    {85, soap_add_fax_page},
};
const size_t down_handler_row_count = sizeof(down_handler_rows) / sizeof(down_handler_rows[0]);
