// Control-side senders of the configuration messages: one system setting
// (kind 60), the domain list (kind 46), a domain's SIP log filter (kind 77),
// a leg's media listener links (kind 68) and the connection of a leg
// (kind 84). Each build_ function makes the whole message; each post_
// function posts it down with kadmel_post.
//
// Pure builders (any thread); the senders run on the control side with
// ctrl_run_mutex held, or on the main thread before any other thread exists.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/str.h"

// The name of the setting message that tells the server all settings are
// there; its value is "true".
inline const char* const setting_end_marker = "finished";

str build_setting(const str& name, const str& value);
void post_setting(const str& name, const str& value);

// One domain of the domain list: its row id and its names.
struct domain_names {
  int32_t id = 0;
  std::vector<str> names;
};
// The whole list, one nested record per domain in the order given; an empty
// list makes a message with an empty payload. The control side's sender,
// which reads the tables, is post_replicate_domains (pbx/soap/domains.h).
str build_replicate_domains(const std::vector<domain_names>& domains);

// The domain's log_level text; an empty text still travels, as an empty
// field.
str build_sip_filter(int32_t domain, const str& filter);
void post_sip_filter(int32_t domain, const str& filter);

// The monitored leg, a leg to add as listener, one to remove; an empty add
// or remove is left out.
str build_set_listener(const str& call_id, const str& add, const str& remove);
void post_set_listener(const str& call_id, const str& add, const str& remove);

// The leg's port index as decimal text and its connection ("tcp:12").
str build_update_socket(const str& call_id, const str& connection);
void post_update_socket(const str& call_id, const str& connection);
