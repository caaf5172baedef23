// One trunk's settings as plain text, one "Key: value" line per setting, and
// the reader that applies such a text to an existing trunk (the trunk text
// form of the web pages).
//
// The text never carries the trunk's password: it is written masked, and the
// masked value read back keeps the stored one. Every line the reader accepts
// is saved at once with the change notification of table trunks, so the
// server side learns of each change as it is read.
// Control side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

struct web_session;

// The password as the text shows it, whatever is stored.
extern const char* const trunk_text_masked_password;

// The text of the trunk row, lines ending in CR LF; empty when there is no
// such row.
str trunk_to_text(int32_t trunk_id);

// Applies the text line by line to the trunk row; nothing at all when there
// is no such row. Unknown keys, comments ("#") and lines without a key are
// skipped silently. Afterwards the trunk's CO lines are made to match the
// text's last "Colines" line (none when it has no such line); the session is
// handed on for the accounts of new CO lines.
void trunk_from_text(int32_t trunk_id, const str& text, web_session& session);
