#include "server/core/playback_handlers.h"

#include <vector>

#include "bus/media_tags.h"
#include "bus/soap_message.h"
#include "foundation/run_mutexes.h"
#include "server/call_port/port_table.h"
#include "server/call_port/signalling_standin.h"
#include "server/media/media_standin.h"
#include "server/media/media_timeouts.h"
#include "server/core/kadmel_dispatch.h"

namespace {

call_port* leg_named(const str& call_id) { return call_port_at(lookup_index(call_id)); }

// An optional signed value of the message.
struct given_int {
  bool given = false;
  int32_t value = 0;
  void set(const str& text) {
    given = true;
    value = text.to_int();
  }
};

}  // namespace

void soap_set_playfile(const str& payload) {
  srv_run_mutex.must_own("soap_set_playfile", 1);
  std::vector<str> call_ids;
  bool loop = false, end_notice = false, cache = false;
  str list, speed;
  str rest = payload;
  int32_t tag = 0;
  str value;
  while (soap_next_tlv(rest, tag, value)) {
    switch (tag) {
      case media_tag::call_id: call_ids.push_back(value); break;
      case media_tag::loop: loop = value.equals_nocase_cstring("true"); break;
      case media_tag::end_notice: end_notice = value.equals_nocase_cstring("true"); break;
      case media_tag::cache: cache = value.equals_nocase_cstring("true"); break;
      case media_tag::prompt_list: list = value; break;
      case media_tag::speed: speed = value; break;
      default: break;
    }
  }
  for (const str& call_id : call_ids) {
    call_port* leg = leg_named(call_id);
    if (leg == nullptr) continue;
    leg->set_play_loop(loop);
    leg->set_play_end_notice(end_notice);
    leg->set_playfile(list, cache);
    if (!speed.empty()) set_port_playback_speed(*leg, speed.to_int());
  }
}

void soap_set_playback_speed(const str& payload) {
  srv_run_mutex.must_own("soap_set_playback_speed", 1);
  str call_id;
  int32_t speed = 1;
  str rest = payload;
  int32_t tag = 0;
  str value;
  while (soap_next_tlv(rest, tag, value)) {
    if (tag == media_tag::call_id) call_id = value;
    if (tag == media_tag::speed) speed = value.to_int();
  }
  if (call_port* leg = leg_named(call_id)) set_port_playback_speed(*leg, speed);
}

void soap_set_mohfile(const str& payload) {
  srv_run_mutex.must_own("soap_set_mohfile", 1);
  str call_id, source, seek;
  bool source_given = false;
  given_int gain, step, target;
  str rest = payload;
  int32_t tag = 0;
  str value;
  while (soap_next_tlv(rest, tag, value)) {
    switch (tag) {
      case media_tag::call_id: call_id = value; break;
      case media_tag::moh_source:
        source = value;
        source_given = true;
        break;
      case media_tag::moh_gain: gain.set(value); break;
      case media_tag::moh_gain_step: step.set(value); break;
      case media_tag::moh_gain_target: target.set(value); break;
      case media_tag::moh_seek: seek = value; break;
      default: break;
    }
  }
  call_port* leg = leg_named(call_id);
  if (leg == nullptr) return;
  if (source_given) leg->set_mohfile(source, seek);
  if (gain.given) {
    set_moh_gain(*leg, gain.value);
  } else if (source_given && source.empty()) {
    set_moh_gain(*leg, 0);
  }
  if (step.given) set_moh_gain_step(*leg, step.value);
  if (target.given) set_moh_gain_target(*leg, target.value);
}
