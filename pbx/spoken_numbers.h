// Prompt lists that speak digits, numbers, keys and phone numbers, and the
// prompt language of a call.
//
// A prompt list is a text of items separated by single blanks: prompt files
// under a folder ("$a", the call's language folder that the audio reader
// resolves when it plays the list, or "audio_" and a language code) and the
// pause words "space5" and "space10". Nothing here plays anything; the
// functions only build text. Control side (ctrl_run_mutex held for the two
// that read tables: get_audio_language and say_phone_number).
#pragma once

#include <cstdint>

#include "foundation/str.h"

// The call object's `lang`, else its domain's `lang_audio`, else the setting
// `language_audio`, else "en"; call object 0 starts at the setting.
str get_audio_language(int32_t cobj);

// Not empty, and every character a digit or one of * # + - .
bool is_speakable_number(const str& text);

// The text character by character in the folder "audio_<lang>" (or "$a"
// for an empty language); characters other than digits and * # + - . are
// skipped.
str say_digits(const str& text, const str& lang);
str say_digits_default(const str& text);

// The number in words; only "de" changes the order (unit "and" tens). From
// 1000000 on (and below -999999) nothing but the minus is spoken.
str say_number(int32_t n, const str& lang);

// "12.50": the whole part, the dot and the fraction as a number.
str say_decimal(const str& text, const str& lang);

// The number in the domain's display form, its "-" groups parted by pauses
// and each group read in chunks of 3 or 4 (French two-digit groups as
// numbers), in the call's language.
str say_phone_number(int32_t cobj, int32_t domain, const str& number);

// "$a/bi_press_<d>.wav" for 0 to 9, else empty.
str say_press_digit(int32_t d);
// The press prompt of a key: "#" is "pound", "*" is "star", any other key as
// given; in "audio_<lang>" or, without a language, in "$a".
str say_press_key(const str& key, const str& lang);
