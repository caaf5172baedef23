// Action URLs: an administrator's JSON description of one HTTP request
// (url, method, body, encoding, ...) sent on an event with the event's
// variables filled into the {name} placeholders of its URL and body.
//
// Values come from callers and users, so each is encoded for where it lands:
// URL-encoded in the URL, and in the body escaped by the description's
// `encoding` ("json": JSON string escaping, "xml", "url"; otherwise as is).
//
// Stand-in until the web client exists: the request is built but not sent;
// the observer (null in the program) sees it. Control side (ctrl_run_mutex
// held); expand_action_placeholders is pure.
#pragma once

#include <cstdint>
#include <map>

#include "foundation/str.h"

using action_variables = std::map<str, str>;

// {name} gives the encoded value, {name/default} the default when the value
// is empty; a name without a variable stays as written; a brace that is not
// closed before the next "{" or the end is copied.
str expand_action_placeholders(const str& text, const action_variables& variables, str (*encode)(const str&));

// An empty or unusable description (no `url`) sends nothing.
void send_action_url(int32_t domain, const str& description, const action_variables& variables);

struct action_url_request {
  int32_t domain;
  str method;  // "POST" when the description gives none
  str url;
  str body;
};
extern void (*action_url_observer)(const action_url_request& request);
