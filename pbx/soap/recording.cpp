#include "pbx/soap/recording.h"

#include <ctime>
#include <map>

#include "bus/post_recording.h"
#include "bus/setting_numbers.h"
#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "bus/soap_tags.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "foundation/clock.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "mail/media_file_notice_standin.h"
#include "pbx/adhoc_record_standin.h"
#include "pbx/call_hangup.h"
#include "pbx/fax_job_standin.h"
#include "pbx/soap/media.h"
#include "web/websocket_users_standin.h"

namespace {

struct conf_recording {
  uint64_t start_ms;
  str format;
  str target;
};

std::map<int32_t, conf_recording>& conf_register() {
  static std::map<int32_t, conf_recording> rooms;
  return rooms;
}

// The setting max_rec_duration in seconds; 0 (no limit) when it is not a
// positive number.
int32_t max_recording_seconds() {
  const str value = ctrl_read_registry(reg_max_rec_duration);
  return value.is_number() ? value.to_int() : 0;
}

struct fax_progress {
  str state, page, pages, percent;
};

fax_progress read_fax_progress(const str& body) {
  const json_value document(body);
  return {document.get_string(str("state")), document.get_string(str("page")), document.get_string(str("pages")),
          document.get_string(str("percent"))};
}

// The fax-update event to the web clients of the call's account (column
// i1). Connections without a signed-in account count as account 0, so a
// call that names no account shows its progress to nobody.
void notify_fax_watchers(int32_t cobj, const fax_progress& progress) {
  const int32_t account = cobjs.get(cobj, col_cobjs_i1).to_int();
  if (account <= 0) return;
  websocket_send_to_user(
      account,
      str::format("{\"action\":\"fax-update\",\"id\":%j,\"state\":%j,\"page\":%j,\"pages\":%j,\"percent\":%j}",
                  fmt_str(cobjs.get(cobj, col_cobjs_id)), fmt_str(progress.state), fmt_str(progress.page),
                  fmt_str(progress.pages), fmt_str(progress.percent)));
}

}  // namespace

str pcap_directory_name() {
  const time_t seconds = static_cast<time_t>(now_ms() / 1000);
  struct tm local {};
  localtime_r(&seconds, &local);
  return str::format("pcap/%04d%02d%02d/%02d%02d", fmt_int(local.tm_year + 1900), fmt_int(local.tm_mon + 1),
                     fmt_int(local.tm_mday), fmt_int(local.tm_hour), fmt_int(local.tm_min));
}

void post_set_recording(const str& call_id, const str& name, const str& target, const str& format, bool append,
                        const str& prompt_list) {
  const str expanded = prompt_list.empty() ? str() : expand_prompt_macros(call_id, prompt_list);
  post_when_prompts_ready(call_id, prompt_list,
                          build_set_recording(call_id, name, target, format, max_recording_seconds(), append,
                                              expanded));
}

void post_set_conf_recording(int32_t conference, const str& name, const str& target, const str& format,
                             bool append) {
  kadmel_post(build_set_conf_recording(conference, name, target, format, max_recording_seconds(), append));
  conf_register()[conference] = {now_ms(), format, target};
}

void post_end_conf_recording(int32_t conference, uint64_t& start_ms, str& format, str& target) {
  auto found = conf_register().find(conference);
  if (found == conf_register().end()) return;
  start_ms = found->second.start_ms;
  format = found->second.format;
  target = found->second.target;
  conf_register().erase(found);
  kadmel_post(build_end_conf_recording(conference));
}

bool is_conf_recording(int32_t conference) { return conf_register().count(conference) > 0; }

str call_capture_directory(int32_t cobj_id, const str& call_id) {
  str directory = cobjs.get(cobj_id, col_cobjs_pcap);
  if (!directory.empty()) return directory;
  directory = pcap_directory_name();
  cobjs.set(cobj_id, col_cobjs_pcap, directory, true, true);
  const str cobj_text = str::str_int(cobj_id);
  for (int32_t leg = legs.first_where(col_legs_ref, cobj_text); leg > 0; leg = legs.next_where(leg, col_legs_ref)) {
    const str cid = legs.get(leg, col_legs_cid);
    if (cid != call_id) kadmel_post(build_set_pcap(cid, cobj_id, directory));
  }
  return directory;
}

void post_set_pcap(const str& call_id, int32_t cobj_id) {
  const str directory = cobj_id > 0 ? call_capture_directory(cobj_id, call_id) : str();
  kadmel_post(build_set_pcap(call_id, cobj_id, directory));
}

void process_record_switch(const str& payload) {
  str rest = payload, value, call_id, setting;
  int32_t tag = 0;
  while (soap_next_tlv(rest, tag, value)) {
    if (tag == soap_tag_call_id) call_id = value;
    if (tag == soap_tag_record_switch) setting = value;
  }
  if (should_log(log_cat_soap, 6))
    log_add_message_global(log_cat_soap, 6, 0, str::format("Turn recording %s", fmt_str(setting)), empty_str);
  adhoc_record(call_id, setting);
}

void process_media_file_written(const str& payload) {
  str rest = payload, value, file, port_text;
  int32_t tag = 0, domain = 0;
  while (soap_next_tlv(rest, tag, value)) {
    if (tag == soap_tag_file_name) file = value;
    if (tag == soap_tag_packet) port_text = value;
    if (tag == soap_tag_domain_id) domain = value.to_int();
  }
  media_file_written(domain, port_text, file);
}

void process_fax_progress(const str& payload) {
  str rest = payload, value, call_id, body;
  int32_t tag = 0;
  while (soap_next_tlv(rest, tag, value)) {
    if (tag == soap_tag_call_id) call_id = value;
    if (tag == soap_tag_body) body = value;
  }
  const int32_t leg = call_id.empty() ? 0 : legs.find(col_legs_id, call_id);
  if (leg <= 0) return;
  const int32_t cobj = legs.get(leg, col_legs_ref).to_int();
  if (cobj <= 0 || !cobjs.row_exists(cobj)) return;
  cobjs.set(cobj, col_cobjs_i8, body, true, true);
  const fax_progress progress = read_fax_progress(body);
  notify_fax_watchers(cobj, progress);
  if (progress.state.equals_cstring("send_dcn")) {
    cobjs.set(cobj, col_cobjs_cmc, str::format("FAX: %s/%s", fmt_str(progress.page), fmt_str(progress.pages)), true,
              true);
  } else if (progress.state.equals_cstring("finished")) {
    hangup_call(cobj, 486, str("Busy Here"), false);
  }
  fax_job_progress(cobj, progress.state, progress.page, progress.pages);
}
