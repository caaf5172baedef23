// Reading and writing the settings of an account by column name.
//
// An account keeps its settings in two rows: its `users` row (id = account
// id) and, for most account types, a row of the type's own table (extensions,
// acds, hunts, ...) whose id is the `users`.`id` cell. Callers name the column
// only; these functions find the table. An unset setting reads as the empty
// string and each caller applies its own default.
//
// No state of their own; the tables belong to the control side, so callers
// hold ctrl_run_mutex (or run at start-up). The language readers read system
// settings and must not be called while holding srv_run_mutex.
#pragma once

#include <cstdint>

#include "foundation/str.h"

class table;

// The cell of the account's type table when it has the column, else of its
// users row, else empty. An extension's `pcap` is a timed flag: it reads
// "true" while on, and an expired or unreadable flag is emptied by the read.
str get_account_setting(int32_t account, const str& column);

// Stores the value where the column lives (for extensions `users` first) and
// keeps dependent data in step. Answers "ok" when the value is stored or was
// already stored, "reused" when a SIP or web password is found in the
// account's password history (nothing is written), and "none" when there is
// no account, no type row, or no such column.
str set_account_setting(int32_t account, const str& column, const str& value);

// The table holding the settings of an account type ("extensions", "acds",
// ...); null for "colines" and any other type, which have only users.
table* account_type_table(const str& type);

// True when the table has a column of exactly that name.
bool table_has_column(const table& t, const str& column);

// Language codes for prompts and tones; never empty (last fall-back "en").
str get_account_audio_language(int32_t account, int32_t domain);
str get_domain_audio_language(int32_t domain);
str get_domain_tone_language(int32_t domain);

// The account's `picture` with the first "{x-pre-http}" replaced by prefix.
str account_picture_url(const str& prefix, int32_t account);
// An img element showing the picture, empty when there is none.
str account_picture_html(const str& prefix, int32_t account);

// The canonical form of a wake-up time: "7:05" from "7:5", "0705" or "705".
str normalize_wakeup_time(const str& value);
