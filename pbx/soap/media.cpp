#include "pbx/soap/media.h"

#include <map>

#include "bus/media_tags.h"
#include "bus/post_media.h"
#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "crypto/digest.h"
#include "db/accounts/account_settings.h"
#include "db/accounts/lookup.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/clock.h"
#include "foundation/encoding.h"
#include "foundation/file_util.h"
#include "foundation/log.h"
#include "foundation/str_util.h"
#include "scripting/speech_loader_standin.h"
#include "web/websocket_users_standin.h"

uint64_t (*checked_prompt_clock)() = clock_ns;

namespace {

// Prompt file names tested on disk, with the time until which the answer
// is trusted.
std::map<str, uint64_t>& checked_prompts() {
  static std::map<str, uint64_t> names;
  return names;
}

bool recently_checked(const str& name, uint64_t now) {
  auto found = checked_prompts().find(name);
  if (found == checked_prompts().end()) return false;
  if (ns_diff(found->second, now) > 0) return true;
  checked_prompts().erase(found);
  return false;
}

void remember_checked(const str& name, uint64_t now) {
  checked_prompts()[name] = now + checked_prompt_lifetime_ns;
}

// The call object of the leg whose id column is the Call-ID; 0 for none.
int32_t call_object_of(const str& call_id) {
  if (call_id.empty()) return 0;
  const int32_t leg = legs.find(col_legs_id, call_id);
  return leg > 0 ? legs.get(leg, col_legs_ref).to_int() : 0;
}

int32_t domain_of(int32_t cobj) { return cobj > 0 ? cobjs.get(cobj, col_cobjs_domain).to_int() : 0; }

str audio_language(int32_t cobj) {
  if (cobj > 0) {
    str own = cobjs.get(cobj, col_cobjs_lang);
    if (!own.empty()) return own;
  }
  return get_domain_audio_language(domain_of(cobj));
}

bool is_blank(char c) { return c == ' '; }
bool ends_list(char c) { return c == '\r' || c == '\n'; }

// The words of a list: runs of blanks separate them; the list ends at a
// line break.
std::vector<str> list_words(const str& list) {
  std::vector<str> words;
  const int32_t n = list.length();
  int32_t at = 0;
  for (;;) {
    while (at < n && is_blank(static_cast<char>(list.at(at)))) ++at;
    const int32_t from = at;
    while (at < n && !is_blank(static_cast<char>(list.at(at))) &&
           !ends_list(static_cast<char>(list.at(at))))
      ++at;
    if (at == from) return words;
    words.push_back(list.substr(from, at - from));
  }
}

bool is_macro(const str& word, char letter) {
  return word.length() >= 2 && word.at(0) == '$' && word.at(1) == static_cast<unsigned char>(letter);
}

// "$s/" + language + "/" + base64 text: its file and the loader's item.
bool synthesised_prompt(const str& word, str& file, str& item) {
  if (word.length() < 3 || word.at(2) != '/') return false;
  const int32_t slash = word.substr_from(3).find_char('/');
  if (slash < 0) return false;
  const str language = word.substr(3, slash);
  const str text = word.substr_from(3 + slash + 1);
  file = str::format("audio_%s/synth/%s.wav", fmt_str(language), fmt_str(md5_hex(base64_decode(text))));
  item = str::format("text:%s:%s", fmt_str(language), fmt_str(text));
  return true;
}

void log_play(const str& expanded, bool cache) {
  if (expanded.empty() || !should_log(log_cat_app, 8)) return;
  log_add_message_global(log_cat_app, 8, 0,
                         str::format("Play %s, caching %s", fmt_str(expanded),
                                     fmt_cstring(cache ? "true" : "false")),
                         str());
}

}  // namespace

void clear_checked_prompts() { checked_prompts().clear(); }

str expand_prompt_macros(const str& call_id, const str& list) {
  const int32_t cobj = call_object_of(call_id);
  str language;
  std::vector<str> words = list_words(list);
  for (str& word : words) {
    if (is_macro(word, 'a')) {
      if (language.empty()) language = audio_language(cobj);
      word = str("audio_") + language + word.substr_from(2);
    } else if (is_macro(word, 't')) {
      word = str("audio_") + get_domain_tone_language(domain_of(cobj)) + word.substr_from(2);
    } else if (is_macro(word, 'm')) {
      word = str("audio_moh") + word.substr_from(2);
    }
  }
  str out;
  for (const str& word : words) {
    if (!out.empty()) out.append_char(' ');
    out += word;
  }
  return out;
}

void post_when_prompts_ready(const str& call_id, const str& list, const str& message) {
  if (list.empty()) {
    kadmel_post(message);
    return;
  }
  const uint64_t now = checked_prompt_clock();
  speech_request request;
  for (const str& word : split_to_vector(list, ' ')) {
    str file, item;
    if (is_macro(word, 'a') || is_macro(word, 'm')) {
      file = expand_prompt_macros(call_id, word);
      item = file;
    } else if (!is_macro(word, 's') || !synthesised_prompt(word, file, item)) {
      continue;
    }
    if (recently_checked(file, now)) continue;
    // Checked now, so that requests while a fetch runs do not ask again.
    remember_checked(file, now);
    if (file_size(file) > 0) continue;
    request.items.push_back(item);
    request.file_names.push_back(file);
  }
  if (request.items.empty()) {
    kadmel_post(message);
    return;
  }
  request.message = message;
  load_speech(request);
}

void speech_request_done(const speech_request& request, bool delivered) {
  const uint64_t now = checked_prompt_clock();
  for (const str& file : request.file_names) {
    if (delivered) {
      remember_checked(file, now);
    } else {
      checked_prompts().erase(file);
    }
  }
  kadmel_post(request.message);
}

str build_play_cached(const str& call_id, const str& list, bool cache, bool loop, const str& speed) {
  str fields = soap_tlv(media_tag::call_id, call_id) + soap_tlv_bool(media_tag::loop, loop) +
               soap_tlv_bool(media_tag::cache, cache);
  const str expanded = expand_prompt_macros(call_id, list);
  log_play(expanded, cache);
  fields += soap_tlv(media_tag::prompt_list, expanded);
  if (!speed.empty()) fields += soap_tlv(media_tag::speed, speed);
  fields += soap_tlv_bool(media_tag::end_notice, true);
  return soap_tlv(media_kind::set_playfile, fields);
}

str build_play_to_calls(const std::vector<str>& call_ids, const str& list, bool cache, bool loop,
                        bool end_notice) {
  const str expanded = expand_prompt_macros(str(), list);
  log_play(expanded, cache);
  str fields;
  for (const str& call_id : call_ids) fields += soap_tlv(media_tag::call_id, call_id);
  fields += soap_tlv_bool(media_tag::loop, loop) + soap_tlv_bool(media_tag::cache, cache) +
            soap_tlv(media_tag::prompt_list, expanded) +
            soap_tlv_bool(media_tag::end_notice, end_notice);
  return soap_tlv(media_kind::set_playfile, fields);
}

str build_set_mohfile(const str& call_id, const str& source, const str& seek, int32_t gain_target,
                      int32_t gain_step) {
  str file = source;
  if (source.field(0, ':').equals_cstring("file") && source.contains_char(':')) {
    file = source.substr_from(source.find_char(':') + 1);
    const int32_t slash = file.find_char('/');
    const bool single_element = slash < 0 || slash == file.length() - 1;
    if (!file.empty() && file.at(0) != '$' && single_element) file = str("$m/") + file;
  }
  return soap_tlv(media_kind::set_mohfile,
                  soap_tlv(media_tag::call_id, call_id) +
                      soap_tlv(media_tag::moh_source, expand_prompt_macros(call_id, file)) +
                      soap_tlv_int(media_tag::moh_gain_target, gain_target) +
                      soap_tlv_int(media_tag::moh_gain_step, gain_step) +
                      soap_tlv(media_tag::moh_seek, seek));
}

void post_play_cached(const str& call_id, const str& list, bool cache, bool loop, const str& speed) {
  post_when_prompts_ready(call_id, list, build_play_cached(call_id, list, cache, loop, speed));
}

void post_play_to_calls(const std::vector<str>& call_ids, const str& list, bool cache, bool loop,
                        bool end_notice) {
  post_when_prompts_ready(str(), list, build_play_to_calls(call_ids, list, cache, loop, end_notice));
}

void post_set_mohfile(const str& call_id, const str& source, const str& seek, int32_t gain_target,
                      int32_t gain_step) {
  kadmel_post(build_set_mohfile(call_id, source, seek, gain_target, gain_step));
}

void post_call_mute(const str& call_id, bool muted, int32_t account) {
  kadmel_post(build_call_mute(call_id, muted));
  if (is_extension(account))
    websocket_send_to_user(account, str::format("{\"action\":\"mute\",\"muted\":%s}",
                                                fmt_cstring(muted ? "true" : "false")));
}

void post_conference_announcement(const str& call_id, const str& conference, const str& list) {
  post_when_prompts_ready(
      call_id, list, build_conference_announcement(conference, expand_prompt_macros(call_id, list)));
}
