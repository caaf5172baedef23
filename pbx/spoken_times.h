// Prompt lists that speak a time of day and a moment relative to today
// (today, yesterday, or month and day, with the year when it differs): the
// 12-hour style for "en", "au" and "uk", the 24-hour style for every other
// language. Builds text only (see spoken_numbers.h); any thread.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// "hh:mm" (further ":" fields ignored).
str say_time(const str& time, const str& lang);
// say_time of the fourth blank-separated field of a local time text
// ("year month day hh:mm:ss weekday").
str say_time_of_text(const str& local_text, const str& lang);
// The moment (milliseconds since 1970) seen from now in the time zone.
str say_date_time(int64_t moment_ms, int64_t now_ms, const str& lang, const str& zone);
