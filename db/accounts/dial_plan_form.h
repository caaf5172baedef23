// A domain's dial plans on the web pages: adding a plan by name from the
// form, the enabled trunks a domain may route to, and one plan's entries
// exported as lines for a single-quoted string of a page script.
//
// Stateless free functions over dial_plan, dial_plan_entry and trunks; the
// form variables belong to the page being served. Control side only
// (ctrl_run_mutex held).
#pragma once

#include <cstdint>
#include <map>

#include "db/resultset.h"
#include "foundation/str.h"

// Reads the variable "domain" (the page's domain id). A name that is empty
// after trimming or holds a character refused by is_name_char sets
// "dom_name" = "true"; a name the domain's plans already use sets
// "dom_exists" = "true"; both carry the trimmed name back in "name".
// Otherwise the plan is created and "name" removed.
void add_dial_plan_from_form(std::map<str, str>& variables, const str& name);

// Appends the domain's own enabled trunks, then the enabled global ones.
void domain_active_trunks(int32_t domain_id, resultset& out);

// "preference;trunk;cmc;pattern;replacement;sf;dis\n" per entry, by
// preference (ties in row order), fields quoted for ";", the whole escaped
// with escape_js_single_quoted.
str dial_plan_export_text(const str& dial_plan_id);

// Safe inside a single-quoted script string in an HTML page: CR dropped,
// quote, backslash and LF escaped, "<" written as \x3c so that the text can
// never close the script element.
str escape_js_single_quoted(const str& text);
