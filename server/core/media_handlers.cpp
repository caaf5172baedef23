#include "server/core/media_handlers.h"

#include <set>
#include <vector>

#include "bus/media_tags.h"
#include "bus/soap_message.h"
#include "foundation/run_mutexes.h"
#include "server/call_port/port_table.h"
#include "server/codecs/confmix.h"
#include "server/call_port/signalling_standin.h"
#include "server/media/media_standin.h"
#include "server/media/media_timeouts.h"
#include "server/core/kadmel_dispatch.h"
#include "server/media_files_standin.h"
#include "server/server_tables_standin.h"

namespace {

// The fields of one payload, the last value of each tag kept.
struct fields {
  explicit fields(const str& payload) {
    str rest = payload;
    int32_t tag = 0;
    str value;
    while (soap_next_tlv(rest, tag, value)) {
      if (tag >= 0 && tag < 256) {
        last[tag] = value;
        present[tag] = true;
      }
      if (tag == media_tag::call_id) call_ids.push_back(value);
      if (tag == media_tag::add_listener) to_add.insert(value);
      if (tag == media_tag::remove_listener) to_remove.insert(value);
    }
  }
  str last[256];
  bool present[256] = {};
  std::vector<str> call_ids;  // every tag 19, in message order
  std::set<str> to_add;       // tag 2
  std::set<str> to_remove;    // tag 139
};

call_port* leg_named(const str& call_id) { return call_port_at(lookup_index(call_id)); }

confmix* conference_named(const str& number) {
  auto found = conference_mixers.find(number.to_int());
  return found == conference_mixers.end() ? nullptr : &found->second;
}

void choose_pt_mode(int32_t index) {
  call_port* leg = call_port_at(index);
  if (leg != nullptr && !leg->is_free()) leg->determine_pt_mode();
}

}  // namespace

void soap_change_rtp_dest(const str& payload) {
  srv_run_mutex.must_own("soap_change_rtp_dest", 1);
  fields f(payload);
  call_port* leg = leg_named(f.last[media_tag::call_id]);
  if (leg == nullptr) return;
  std::set<int32_t> touched;
  for (const str& text : f.to_add) {
    int32_t index = lookup_index(text);
    touched.insert(index);
    leg->add_rtp_destination(index);
  }
  for (const str& text : f.to_remove) {
    int32_t index = lookup_index(text);
    touched.insert(index);
    leg->remove_rtp_destination(index);
  }
  leg->determine_pt_mode();
  for (int32_t index : touched) choose_pt_mode(index);
  leg->start_sending();
}

void soap_clear_rtp_dest(const str& payload) {
  srv_run_mutex.must_own("soap_clear_rtp_dest", 1);
  fields f(payload);
  call_port* leg = leg_named(f.last[media_tag::call_id]);
  if (leg == nullptr) return;
  for (int32_t index : std::set<int32_t>(leg->rtp_destinations)) leg->remove_rtp_destination(index);
}

void soap_connect_calls(const str& payload) {
  srv_run_mutex.must_own("soap_connect_calls", 1);
  fields f(payload);
  std::set<int32_t> legs;
  for (const str& call_id : f.call_ids) {
    int32_t index = lookup_index(call_id);
    if (index >= 0) legs.insert(index);
  }
  for (int32_t index : legs) {
    std::set<int32_t> others = legs;
    others.erase(index);
    call_port* leg = call_port_at(index);
    leg->set_rtp_dest(others);
    leg->start_sending();
  }
  for (int32_t index : legs) choose_pt_mode(index);
}

void soap_reset(const str&) {
  clear_registrar_tables();
  srv_run_mutex.must_own("soap_reset", 1);
  std::vector<int32_t> indexes;
  for (const auto& entry : callid_ports) indexes.push_back(entry.second);
  for (int32_t index : indexes) {
    call_port* leg = call_port_at(index);
    if (leg == nullptr) continue;
    leg->send_hangup(str("bye"));
    call_port::erase_call_port(index);
  }
  callid_ports.clear();
  srv_run_mutex.must_own("soap_reset", 2);
  clear_registrar_tables();
  conference_mixers.clear();
  srv_run_mutex.must_own("soap_reset", 3);
  clear_pending_sip_packets();
  srv_run_mutex.must_own("soap_reset", 4);
  clear_server_trunks();
}

void soap_call_mute(const str& payload) {
  srv_run_mutex.must_own("soap_call_mute", 1);
  fields f(payload);
  if (call_port* leg = leg_named(f.last[media_tag::call_id]))
    set_call_mute(*leg, soap_bool(f.last[media_tag::muted]));
}

void soap_conf_mute(const str& payload) {
  srv_run_mutex.must_own("soap_conf_mute", 1);
  fields f(payload);
  if (confmix* conference = conference_named(f.last[media_tag::conference_number]))
    set_conference_mute(*conference, soap_bool(f.last[media_tag::muted]));
}

void soap_play_conference_annoucement(const str& payload) {
  srv_run_mutex.must_own("soap_play_conference_annoucement", 1);
  fields f(payload);
  if (confmix* conference = conference_named(f.last[media_tag::conference_number]))
    conference->play_announcement(f.last[media_tag::name]);
}

void soap_audio_flush(const str& payload) {
  srv_run_mutex.must_own("soap_audio_flush", 1);
  fields f(payload);
  audio_flush(f.last[media_tag::file_name]);
}

void soap_delete_file(const str& payload) {
  srv_run_mutex.must_own("soap_delete_file", 1);
  fields f(payload);
  delete_something(f.last[media_tag::name], soap_bool(f.last[media_tag::cache]));
}

void soap_fax_detection(const str& payload) {
  srv_run_mutex.must_own("soap_fax_detection", 1);
  fields f(payload);
  if (call_port* leg = leg_named(f.last[media_tag::call_id]))
    set_fax_detection(*leg, soap_bool(f.last[media_tag::enabled]));
}

void ssoap_start_t38(const str& payload) {
  srv_run_mutex.must_own("ssoap_start_t38", 1);
  fields f(payload);
  call_port* leg = leg_named(f.last[media_tag::call_id]);
  if (leg == nullptr) return;
  const bool t38 = !f.last[media_tag::enabled].equals_cstring("false");
  leg->start_fax(f.last[media_tag::fax_file], t38);
}

void soap_add_fax_page(const str& payload) {
  srv_run_mutex.must_own("soap_add_fax_page", 1);
  fields f(payload);
  if (call_port* leg = leg_named(f.last[media_tag::call_id]))
    leg->add_fax_page(f.last[media_tag::body], f.last[media_tag::page_count].to_int());
}
