// Audio languages: the directories "audio_<code>" of the working directory
// decide which languages have call-progress tones (a non-empty ringback.wav)
// and which have spoken prompts (a non-empty bi_1.wav). The scan stores the
// two lists in settings languages_tones and languages_audio and registers the
// optional prompts of each prompt language with the prompt file set.
//
// No objects of its own. Runs on the main thread during the start-up load,
// later on the control side with ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

// Rebuilds both language lists from the working directory and registers the
// prompts of every prompt language. An empty list leaves its setting as it
// was. The settings are stored without save or post; the file gets them with
// the next save.
void scan_audio_languages();

// Registers the fixed list of optional attendant and mailbox prompts for one
// language.
void register_language_prompts(const str& language);
