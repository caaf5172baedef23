// Prompt lists on their way down the bus.
//
// Stand-in until playback requests exist: no macro is expanded and no
// prompt file is fetched, so a message is posted at once. Control side,
// ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

str expand_prompt_macros(const str& call_id, const str& prompt_list);
void post_when_prompts_ready(const str& message, const str& call_id, const str& prompt_list);
