// The host file (/etc/hosts) as the DNS cache consults it before its own
// entries for address questions.
//
// The state is process-wide and not under dns_resolver_mutex: it is read
// only by dns_resolver::cache_lookup on server threads holding
// srv_run_mutex, before that lookup takes the resolver's mutex.
#pragma once

#include <cstdint>
#include <map>

#include "foundation/str.h"

extern str hosts_file_path;                  // "/etc/hosts"; tests point it elsewhere
extern str hosts_text;                       // the text as last read
extern std::map<str, str> hosts_names;       // lower-case name -> address text as written
extern uint64_t hosts_checked;               // monotonic ns of the last read, 0 = never

// The address the host file gives for a lower-case name, or the empty str.
// The file is read again at most every 2 seconds and parsed only when its
// text changed.
str hosts_file_lookup(const str& name);

// Parses host-file text into hosts_names: per line, "#" starts a comment,
// the first word is an address (lines with no IP literal or 0.0.0.0 are
// skipped) and every further word, words split at any run of whitespace,
// is a name for it; a later line wins over an earlier one.
void parse_hosts_text(const str& text, std::map<str, str>& names);
