// The set of prompt files known to exist: paths "audio_<language>/<name>.wav"
// of optional prompts that the audio-language scan found with content, so
// that the mailbox and attendant menus can ask whether a prompt exists in a
// caller's language before they play it.
//
// The set is process-wide and only grows (a file removed later stays until
// restart). Control side only (control or callback thread holding
// ctrl_run_mutex, or the main thread during start-up); no lock of its own.
#pragma once

#include "foundation/str.h"

// Adds "audio_<language>/<name>.wav" to the set when that file has content.
void register_prompt_file(const str& name, const str& language);

// Whether the prompt is in the set for the language. The file name is written
// as in prompt lists: a folder macro and an extension ("$a/bi_1.wav") or a
// bare base name ("bi_1"); only the text after the first "/" counts, cut at
// its first ".".
bool prompt_available(const str& file, const str& language);

// Test hook: empties the set.
void clear_prompt_files();
