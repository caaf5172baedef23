// Control-side senders of the media requests that read tables: prompt
// lists with their folder macros expanded for a call (kind 74), music on
// hold (kind 69), leg mute with its web-client event (kind 4) and
// conference announcements (kind 8); and the readiness step that holds a
// message until the prompt files it names are on disk.
//
// Prompt names that were found on disk are remembered for a while, so later
// requests naming them cost no file-system access; the memory expires, and
// a name whose fetch failed is forgotten at once, so the next request that
// names it tries again.
//
// Control side only, ctrl_run_mutex held (the checked names have no lock of
// their own).
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/str.h"

// "$a/" (the call's prompt language), "$t/" (its tones language) and "$m/"
// (the music folder) turned into folder names; runs of blanks become one.
str expand_prompt_macros(const str& call_id, const str& list);

// What the speech loader is asked to fetch for one held message.
struct speech_request {
  std::vector<str> items;       // file names, or "text:<language>:<base64>" to synthesise
  std::vector<str> file_names;  // the file each item becomes, same order
  str message;                  // posted down once the loader has finished
};

// Posts the message (one whole outer field) now when every prompt file of
// the unexpanded list that is checked is there, else after the speech
// loader has tried to fetch the missing ones.
void post_when_prompts_ready(const str& call_id, const str& list, const str& message);
// The speech loader's report on a request. The message goes down either
// way (the server's reader copes with a missing file); delivered names are
// remembered, failed ones forgotten so that they are fetched again.
void speech_request_done(const speech_request& request, bool delivered);

// How long a checked prompt name is trusted, and the clock it is measured
// with (monotonic ns; a test may replace it).
constexpr int64_t checked_prompt_lifetime_ns = 300LL * 1000000000LL;
extern uint64_t (*checked_prompt_clock)();
// Forgets every checked name.
void clear_checked_prompts();

str build_play_cached(const str& call_id, const str& list, bool cache, bool loop, const str& speed);
str build_play_to_calls(const std::vector<str>& call_ids, const str& list, bool cache, bool loop,
                        bool end_notice);
str build_set_mohfile(const str& call_id, const str& source, const str& seek, int32_t gain_target,
                      int32_t gain_step);

void post_play_cached(const str& call_id, const str& list, bool cache, bool loop, const str& speed);
void post_play_to_calls(const std::vector<str>& call_ids, const str& list, bool cache, bool loop,
                        bool end_notice);
void post_set_mohfile(const str& call_id, const str& source, const str& seek, int32_t gain_target,
                      int32_t gain_step);
// Also tells the account's web clients when the account is an extension.
void post_call_mute(const str& call_id, bool muted, int32_t account);
void post_conference_announcement(const str& call_id, const str& conference, const str& list);
