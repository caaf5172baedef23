// Turning stored values into the texts users read in e-mails, call lists,
// mailbox menus, reports and web pages: call parties by name and number, a
// party as a local number or an address in the domain, dates and times in
// the style of the system or of the domain's country, durations, and the
// start and talk time of a trunk call record.
//
// No state of their own. Control side only (control or callback thread with
// ctrl_run_mutex held); the date formatter reads system settings and must
// not be called while holding srv_run_mutex.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// "text (hint)", or the text alone when the hint is empty.
str append_display_hint(const str& text, const str& hint);

// The display text of a party (a SIP name-addr) as seen from the domain:
// the display name with the number in parentheses when they differ, the
// number (with the hint for local parties), "number@host" for foreign ones,
// and the word for anonymous (translated, else "Unknown") without either.
str format_party_display(const str& party, int32_t domain_id, const str& hint);

// The party as a local number when it is a phone number or belongs to the
// domain; otherwise "user@name of the given domain".
str party_local_address(const str& party, int32_t domain_id);

// The user part of the party's URI, or the number of a tel: URI.
str get_uri_user(const str& party);

// The date and time of a "seconds.millis" wall-clock value in the time zone,
// in the order and hour style of the system settings or, when those are
// empty, of the domain's country code. Empty when the time cannot be split.
str format_date_time(int32_t domain_id, const str& time, const str& zone, bool with_year,
                     bool with_seconds);

// "[h:]mm:ss" of a number of seconds (hours only when not 0); empty for an
// empty text.
str format_duration_hms(const str& seconds);

// start = the start time of trunk call record cdrt_id (empty when it has
// none); for a record with a start and a connect time, talk_seconds = end
// minus connect in whole seconds, otherwise talk_seconds is left alone.
void cdr_start_and_talk_time(int32_t cdrt_id, str& start, str& talk_seconds);
