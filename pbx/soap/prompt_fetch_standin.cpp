#include "pbx/soap/prompt_fetch_standin.h"

#include "bus/soap_queues.h"

str expand_prompt_macros(const str&, const str& prompt_list) { return prompt_list; }

void post_when_prompts_ready(const str& message, const str&, const str&) { kadmel_post(message); }
