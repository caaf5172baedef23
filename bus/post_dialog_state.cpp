#include "bus/post_dialog_state.h"

#include "bus/dialog_tags.h"
#include "bus/soap_message.h"

str build_dialog_state_set(const dialog_state_fields& f) {
  namespace t = dialog_tag;
  str m = soap_tlv(t::call_id, f.call_id);
  m += soap_tlv_int(t::max_duration, f.max_duration);
  m += soap_tlv(t::prompt_list, f.prompt_list);
  m += soap_tlv_bool(t::loop, f.loop);
  m += soap_tlv_bool(t::end_notice, f.end_notice);
  m += soap_tlv(t::conference, f.conference);
  m += soap_tlv_bool(t::cache, f.cache);
  m += soap_tlv_int(t::response_code, f.code);
  if (f.code == 180 || f.code == 183) m += soap_tlv_bool(t::plain_ringing, f.code == 180);
  m += soap_tlv(t::response_reason, f.reason);
  if (f.cobj_id > 0 && f.code <= 299) {
    m += soap_tlv_int(t::cobj_id, f.cobj_id);
    m += soap_tlv(t::capture_dir, f.capture_dir);
  }
  m += soap_tlv_bool(t::conference_chair, f.chair);
  m += soap_tlv(t::proxy_peer, f.proxy_peer);
  return soap_tlv(dialog_kind::dialog_state_set, m);
}

str build_dialog_cid_set(const str& call_id, const str& identity) {
  return soap_tlv(dialog_kind::dialog_cid_set,
                  soap_tlv(dialog_tag::call_id, call_id) + soap_tlv(dialog_tag::identity, identity));
}
