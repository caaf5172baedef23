#include "server/call_port/remote_caps.h"

#include "server/sip/sip_message.h"

namespace {

const str blanks_and_line_ends(" \t\r\n");

// Calls take(element) for each comma-separated element of text, in order,
// until take returns false.
template <typename Take>
void each_element(const str& text, Take take) {
  int32_t from = 0;
  while (true) {
    int32_t at = text.substr_from(from).find_char(',');
    str element = at < 0 ? text.substr_from(from) : text.substr(from, at);
    if (!take(element) || at < 0) return;
    from += at + 1;
  }
}

}  // namespace

bool header_lists_token(const sip_message& message, const str& name, const str& alt, const char* token) {
  bool found = false;
  for (const sip_header& h : message.headers) {
    if (!h.name.equals_nocase(name) && (alt.empty() || !h.name.equals_nocase(alt))) continue;
    each_element(h.value, [&](const str& element) {
      str word = element.trim_set(blanks_and_line_ends);
      if (word.empty()) return false;
      if (word.equals_nocase_cstring(token)) found = true;
      return !found;
    });
    if (found) return true;
  }
  return false;
}

bool allow_lists_update(const sip_message& message) {
  bool found = false;
  for (const sip_header& h : message.headers) {
    if (!h.name.equals_nocase_cstring("Allow")) continue;
    each_element(h.value, [&](const str& element) {
      str method = element.trim_set(blanks_and_line_ends);
      int32_t semicolon = method.find_char(';');
      if (semicolon >= 0) method = method.left(semicolon);
      if (method.trim_set(blanks_and_line_ends).equals_nocase_cstring("UPDATE")) found = true;
      return !found;
    });
    if (found) return true;
  }
  return false;
}

bool sip_message::is_empty() const { return is_request ? method.empty() : status == 0; }

bool carries_session_description(const sip_message& message) {
  return !message.bodies.empty() && !message.bodies.front().sdps.empty();
}
