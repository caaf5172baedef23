// The ring tones that an outgoing INVITE may ask a phone for, and the
// header that asks for one.
//
// The table (ring tone name -> variants for user-agent patterns) is filled
// by the control side from "ringtones.xml", at start and whenever the ring
// tones change, and read by the server side when it sends an INVITE. It is
// replaced as a whole under a lock of its own: a reader takes a reference
// to the current table and always sees either the old or the new one,
// never a half-written one. Any thread may call these functions.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/str.h"

class sip_message;

// Plain strings: a table made on the control thread and read on the server
// threads shares no text buffers with either side's strings.
struct ring_tone_variant {
  std::string pattern;  // regular expression on the user agent; empty: every user agent
  int32_t kind = 0;     // 1 Call-Info, 2 Answer-Mode, any other Alert-Info
  std::string text;     // header value with "{name}" placeholders; empty: no header
};

using ring_tone_table = std::map<std::string, std::vector<ring_tone_variant>>;

// Puts a new table in place of the current one.
void ring_tone_table_replace(ring_tone_table table);
// The table as it stands now; never null.
std::shared_ptr<const ring_tone_table> ring_tone_table_current();

// Adds the header of the first variant of the ring tone that fits the user
// agent to the INVITE; web_addresses holds the HTTP and the HTTPS address
// separated by a blank. No variant: one log line, no header.
void add_ring_tone_header(sip_message& invite, const str& ring_tone, const str& user_agent,
                          const str& web_addresses);

// The header text of a variant with its placeholders filled: every "{name}"
// whose name, trimmed and lower-cased, is a key of values becomes its value;
// any other "{name}" disappears.
str expand_ring_tone_text(const str& text, const std::map<str, str>& values);
