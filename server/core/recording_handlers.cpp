#include "server/core/recording_handlers.h"

#include <vector>

#include "bus/soap_message.h"
#include "bus/soap_tags.h"
#include "foundation/log.h"
#include "foundation/name_addr.h"
#include "foundation/run_mutexes.h"
#include "foundation/str_util.h"
#include "server/call_port/port_table.h"
#include "server/call_port/signalling_standin.h"
#include "server/codecs/confmix.h"
#include "server/core/kadmel_dispatch.h"
#include "server/core/recording_messages.h"
#include "server/media/media_timeouts.h"
#include "server/media/recording_files.h"
#include "server/media/siprec_metadata.h"
#include "server/transport/known_callids.h"

namespace {

// The fields of one payload, the last value of each tag kept.
struct fields {
  explicit fields(const str& payload) {
    str rest = payload, value;
    int32_t tag = 0;
    while (soap_next_tlv(rest, tag, value))
      if (tag >= 0 && tag < 256) last[tag] = value;
  }
  const str& get(int32_t tag) const { return last[tag]; }
  str last[256];
};

// The leg in use at the index, else null.
call_port* leg_at(int32_t index) {
  call_port* leg = call_port_at(index);
  return leg != nullptr && !leg->is_free() ? leg : nullptr;
}

call_port* leg_named(const str& call_id) { return leg_at(lookup_index(call_id)); }

confmix* conference_numbered(const str& number) {
  auto found = conference_mixers.find(number.to_int());
  return found == conference_mixers.end() ? nullptr : &found->second;
}

void log_general(int32_t domain_id, const str& text) {
  if (should_log(log_cat_general, 5)) log_add_message_global(log_cat_general, 5, 0, text, empty_str);
  if (domain_id > 0 && should_log_domain(log_cat_general, 5, domain_id))
    log_add_message_domain(log_cat_general, 5, domain_id, text, empty_str);
}

// A recording server's address goes into the recorder's Request-URI and
// Route between angle brackets: it must not end them early or bring lines
// of its own.
bool plain_server_address(const str& target) {
  for (int32_t i = 0; i < target.length(); ++i) {
    const unsigned char c = static_cast<unsigned char>(target.at(i));
    if (c <= ' ' || c == 0x7f || c == '<' || c == '>' || c == '"') return false;
  }
  return true;
}

// A recorder leg that calls the recording server at target (scheme "sip",
// "sips" or "trunk") and takes a copy of the recorded leg's media.
void start_recorder(call_port& recorded, int32_t recorded_index, const str& scheme, const str& target,
                    int32_t max_duration) {
  if (!plain_server_address(target)) {
    log_general(recorded.domain_id,
                str::format("Port %d: Recording server address %s refused", fmt_int(recorded_index), fmt_str(target)));
    out_record_switch(recorded_index, str(recording_failed));
    return;
  }
  const str call_id = generate_call_id();
  // The tag names the recorder's dialog: drawn from the secure source, so
  // that no one can guess it and end or change the recording.
  const str from_tag = str::str_int(random_int());
  const int32_t index = allocate_call_port(call_id, from_tag);
  call_port* recorder = call_port_at(index);
  if (recorder == nullptr) {
    log_general(recorded.domain_id, str::format("Cannot allocate Call-ID %s", fmt_str(call_id)));
    out_record_switch(recorded_index, str(recording_failed));
    return;
  }
  recorder->setup(call_id);
  if (max_duration > 0) recorder->max_duration = max_duration;
  set_max_duration(*recorder, max_duration);
  recorder->domain_id = recorded.domain_id;
  recorder->controlled = true;
  recorder->set_playfile(str(), false);
  recorder->set_conference(0);
  recorder->set_dtmf_handling(false);
  recorder->set_play_loop(false);
  recorder->set_play_end_notice(false);
  recorder->set_trunk(str());
  recorder->set_force_savp(false);
  recorder->diversion = str();
  // The recorder calls in the recorded leg's place: from its far end's
  // party to its own.
  name_addr from;
  from.set_uri(recorded.remote_party.get_uri());
  from.set_display_name(recorded.remote_party.get_display_name());
  from.set_tag(from_tag);
  recorder->local_party = from;
  name_addr to;
  to.set_uri(recorded.local_party.get_uri());
  to.set_display_name(recorded.local_party.get_display_name());
  recorder->remote_party = to;
  if (!scheme.equals_cstring("trunk")) fill_recording_metadata(recorder->siprec_metadata, call_id, recorded_index);
  const str route = scheme.equals_cstring("trunk") ? str::format("<sip:%s>", fmt_str(target.substr_from(6)))
                                                  : str::format("<%s>", fmt_str(target));
  recorder->route_set = {route};
  recorder->state_given = true;
  recorder->set_initial_route({name_addr(route)}, str(), str());
  set_port_state(index, 100, str("Trying"));
  recorder->start_sending();
  recorded.add_listener(index);
}

}  // namespace

void soap_set_recording(const str& payload) {
  srv_run_mutex.must_own("soap_set_recording", 1);
  const fields f(payload);
  const str& target = f.get(soap_tag_record_target);
  const int32_t index = lookup_index(f.get(soap_tag_call_id));
  call_port* leg = leg_at(index);
  if (leg == nullptr) return;
  const str& prompts = f.get(soap_tag_prompt_list);
  if (!prompts.empty()) {
    leg->set_playfile(prompts, false);
    for (int32_t destination : leg->rtp_destinations)
      if (call_port* other = call_port_at(destination); other != nullptr && !other->is_free())
        other->set_playfile(prompts, false);
  }
  const int32_t max_duration = f.get(soap_tag_max_duration).to_int();
  const int32_t colon = target.find_char(':');
  const str scheme = colon < 0 ? target : target.left(colon);
  if (scheme.equals_cstring("sip") || scheme.equals_cstring("sips") || scheme.equals_cstring("trunk")) {
    start_recorder(*leg, index, scheme, target, max_duration);
    return;
  }
  leg->add_record_file(f.get(soap_tag_recording_name), target,
                       record_format_code(f.get(soap_tag_record_format), target), max_duration,
                       f.get(soap_tag_append).equals_nocase_cstring("true"));
}

void soap_set_conf_recording(const str& payload) {
  srv_run_mutex.must_own("soap_set_conf_recording", 1);
  const fields f(payload);
  confmix* room = conference_numbered(f.get(soap_tag_call_id));
  if (room == nullptr) return;
  const str& target = f.get(soap_tag_record_target);
  room->set_recording(f.get(soap_tag_recording_name), target,
                      record_format_code(f.get(soap_tag_record_format), target),
                      f.get(soap_tag_max_duration).to_int(), f.get(soap_tag_append).equals_cstring("true"));
}

void soap_end_conf_recording(const str& payload) {
  srv_run_mutex.must_own("soap_end_conf_recording", 1);
  const fields f(payload);
  if (confmix* room = conference_numbered(f.get(soap_tag_call_id))) room->end_recordings();
}

void soap_set_mute_recording(const str& payload) {
  srv_run_mutex.must_own("soap_set_mute_recording", 1);
  const fields f(payload);
  // The recordings stay open; while muted they get no samples, so the
  // muted stretch is left out of the file rather than filled with silence.
  if (call_port* leg = leg_named(f.get(soap_tag_call_id)))
    leg->set_mute_recording(f.get(soap_tag_muted).equals_nocase_cstring("true"));
}

void soap_change_record_filename(const str& payload) {
  srv_run_mutex.must_own("soap_change_record_filename", 1);
  const fields f(payload);
  if (call_port* leg = leg_named(f.get(soap_tag_call_id)))
    change_record_filename(*leg, f.get(soap_tag_recording_name), f.get(soap_tag_record_target));
}
