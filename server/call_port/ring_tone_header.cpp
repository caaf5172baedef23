#include "server/call_port/ring_tone_header.h"

#include <utility>

#include "foundation/log.h"
#include "foundation/mutex.h"
#include "foundation/regex.h"
#include "foundation/text_constants.h"
#include "server/sip/sip_message.h"

namespace {

// Guards only the pointer: a reader copies it and works on the table it
// points to, which nobody changes once it is in place.
mutex ring_tone_mutex;
std::shared_ptr<const ring_tone_table> ring_tones = std::make_shared<const ring_tone_table>();

const str blanks_and_line_ends(" \t\r\n");

str own_copy(const std::string& text) { return str(text.data(), static_cast<int32_t>(text.size())); }

const ring_tone_variant* matching_variant(const std::vector<ring_tone_variant>& variants,
                                          const str& user_agent) {
  for (const ring_tone_variant& v : variants)
    if (v.pattern.empty() || !regex_find(user_agent, own_copy(v.pattern), true).empty()) return &v;
  return nullptr;
}

const str& header_of_kind(int32_t kind) {
  if (kind == 1) return header_call_info;
  if (kind == 2) return header_answer_mode;
  return header_alert_info;
}

std::map<str, str> placeholder_values(sip_message& invite, const str& web_addresses) {
  std::map<str, str> values;
  values[str("from-uri")] = invite.from.get_uri().to_string();
  values[str("to-uri")] = invite.to.get_uri().to_string();
  values[str("domain")] = invite.to.get_uri().get_host();
  values[str("http-adr")] = web_addresses.field(0, ' ');
  values[str("https-adr")] = web_addresses.field(1, ' ');
  return values;
}

}  // namespace

void ring_tone_table_replace(ring_tone_table table) {
  auto fresh = std::make_shared<const ring_tone_table>(std::move(table));
  std::shared_ptr<const ring_tone_table> old;
  {
    mutex_guard g(ring_tone_mutex, "ring_tone_table_replace");
    old = std::exchange(ring_tones, std::move(fresh));
  }
  // The old table is freed here, outside the lock, unless a reader still holds it.
}

std::shared_ptr<const ring_tone_table> ring_tone_table_current() {
  mutex_guard g(ring_tone_mutex, "ring_tone_table_current");
  return ring_tones;
}

str expand_ring_tone_text(const str& text, const std::map<str, str>& values) {
  str out;
  int32_t at = 0;
  while (at < text.length()) {
    int32_t open = text.substr_from(at).find_char('{');
    if (open < 0) break;
    open += at;
    int32_t close = text.substr_from(open + 1).find_char('}');
    if (close < 0) break;  // an unclosed brace is kept as it stands
    close += open + 1;
    out += text.substr(at, open - at);
    auto value = values.find(text.substr(open + 1, close - open - 1).trim_set(blanks_and_line_ends).to_lower());
    if (value != values.end()) out += value->second;
    at = close + 1;
  }
  out += text.substr_from(at);
  return out;
}

void add_ring_tone_header(sip_message& invite, const str& ring_tone, const str& user_agent,
                          const str& web_addresses) {
  std::shared_ptr<const ring_tone_table> table = ring_tone_table_current();
  auto tone = table->find(std::string(ring_tone.data(), static_cast<size_t>(ring_tone.length())));
  const ring_tone_variant* variant = tone == table->end() ? nullptr : matching_variant(tone->second, user_agent);
  if (!variant) {
    if (should_log(log_cat_sip, 3))
      log_add_message_global(log_cat_sip, 3, 0, str::format("Could not find ringtone in ringtones.xml %s", fmt_str(ring_tone)),
                             empty_str);
    return;
  }
  if (variant->text.empty()) return;
  invite.add_header(header_of_kind(variant->kind),
                    expand_ring_tone_text(own_copy(variant->text), placeholder_values(invite, web_addresses)));
}
