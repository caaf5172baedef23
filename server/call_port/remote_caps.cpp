#include "server/call_port/remote_caps.h"

#include "foundation/log.h"
#include "foundation/text_constants.h"
#include "server/call_port/call_port.h"
#include "server/call_port/leg_trunk.h"
#include "server/call_port/port_table.h"
#include "server/sip/sip_message.h"
#include "server/transport/send_path.h"
#include "server/trunks/trunk.h"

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

// ---- The leg's steps ----

namespace {

void log_leg_line(const call_port& leg, int category, int level, const str& text) {
  if (should_log(category, level)) log_add_message_global(category, level, 0, text, empty_str);
  if (leg.domain_id > 0 && should_log_domain(category, level, leg.domain_id))
    log_add_message_domain(category, level, leg.domain_id, text, empty_str);
}

bool refuses_media_lines(call_port& leg, const sdp& description) {
  trunk* t = find_leg_trunk(leg.trunk_id, "process_message_sdp");
  return t && t->sdpreq.equals_cstring("mlines") && description.media.size() > 1;
}

}  // namespace

void call_port::note_remote_capabilities(const sip_message& request) {
  if (header_lists_token(request, header_supported, str("k"), "100rel")) peer_100rel = true;
  if (header_lists_token(request, header_allow_events, str("u"), "telephone-event")) info_dtmf = true;
  if (!update_supported && allow_lists_update(request)) update_supported = true;
  str agent = request.get_header(header_user_agent, str());
  if (!agent.empty()) callee_user_agent = agent;
}

bool call_port::process_message_sdp(const sip_message& message) {
  if (carries_session_description(message)) {
    const sdp& description = message.bodies.front().sdps.front();
    if (refuses_media_lines(*this, description)) {
      log_leg_line(*this, log_cat_media, 5,
                   str::format("Port %d: Reject SDP with multiple SDP m-lines", fmt_int(port_index)));
      return false;
    }
    bool secure = message.transport.value == 3;  // "tls"
    bool accepted = process_sdp(description, secure);
    remote_body_text = message.body;
    if (message.is_request && transparent_state != 0) send_packet(sip_message(100, reason_trying, message));
    return accepted;
  }
  if (message.is_request) {
    if (message.method == method_invite) remote_sdp.reset();  // a late offer: the answer will carry it
    return true;
  }
  if (message.status >= 300 && transparent_state == 2) {
    log_leg_line(*this, log_cat_sip, 5, str("Re-INVITE was rejected"));
    transparent_state = 0;
    for (int32_t index : rtp_destinations) {
      call_port* linked = call_port_at(index);
      if (!linked || linked->is_free()) continue;
      linked->transparent_state = 0;
      if (!linked->received_invite.is_empty())
        linked->send_invite_response(message.status, message.reason);
    }
  }
  return true;
}
