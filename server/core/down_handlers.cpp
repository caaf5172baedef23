#include "server/core/down_handlers.h"

#include "server/core/call_leg_policy.h"
#include "server/core/dialog_state.h"
#include "server/core/in_dialog.h"
#include "server/core/registration_requests.h"

const down_handler_row down_handlers[] = {
    {11, soap_delete_callport},
    {36, soap_move_ivr},
    {37, soap_set_dialog_credentials},
    {39, soap_refer_response},
    {40, soap_refer_notify},
    {51, soap_send_aoc},
    {52, soap_send_message},
    {53, soap_send_notify},
    {54, soap_send_notify_talk},
    {55, soap_send_password},
    {56, soap_send_refer},
    {57, soap_send_reinvite},
    {59, soap_send_info},
    {62, soap_dialog_cid_set},
    {63, soap_set_codecs},
    {64, soap_call_leg_policy},
    {65, soap_dialog_state_set},
    {71, soap_set_password},
    {81, soap_ua_profile_answer},
};

const int32_t down_handler_count = sizeof(down_handlers) / sizeof(down_handlers[0]);
