#include "server/core/server_settings.h"

#include "bus/post_configuration.h"
#include "bus/setting_names.h"
#include "bus/soap_message.h"
#include "bus/soap_tags.h"
#include "foundation/run_mutexes.h"
#include "server/codec_preference_standin.h"
#include "server/media/rtp_destination.h"
#include "server/sip/sip_message.h"

namespace {

str* settings_copy() {
  static str* copy = new str[registry_size];
  return copy;
}

bool complete = false;

void rebuild_after_change(int index) {
  switch (index) {
    case reg_codec_preference:
      build_codec_preference();
      break;
    case reg_mcast_addresses:
    case reg_mcast_ttl:
      setup_multicast_ports();
      break;
    case reg_ip_replacement_list:
      sip_ip_representation_reload();
      break;
    default:
      break;  // read from the copy each time
  }
}

}  // namespace

str srv_read_registry(int index) {
  srv_run_mutex.must_own("srv_read_registry", 1);
  ctrl_run_mutex.must_not_own("srv_read_registry", 2);
  if (index < 0 || index >= registry_size) return str();
  return settings_copy()[index];
}

bool srv_settings_complete() { return complete; }

void soap_setting(const str& payload) {
  srv_run_mutex.must_own("soap_setting", 1);
  str rest = payload;
  int32_t tag = 0;
  str field, name, value;
  while (soap_next_tlv(rest, tag, field)) {
    if (tag == soap_tag_name) name = field;
    if (tag == soap_tag_value) value = field;
  }
  if (name.equals_cstring(setting_end_marker)) {
    // The whole copy is there: derived state is built once, not per setting.
    // The address replacement list may have been read (empty) by an early
    // packet, so it is read again too.
    complete = true;
    build_codec_preference();
    setup_multicast_ports();
    sip_ip_representation_reload();
    return;
  }
  int index = find_setting_number(name);
  if (index >= registry_size) return;
  str old_value = settings_copy()[index];
  settings_copy()[index] = value;
  if (complete && old_value != value) rebuild_after_change(index);
}
