#include "bus/post_media.h"

#include "bus/media_tags.h"
#include "bus/soap_message.h"
#include "bus/soap_queues.h"

namespace {

void no_report(int32_t, const str&) {}


}  // namespace

void (*after_file_deletion_posted)(int32_t domain, const str& file) = no_report;
void (*on_post_delete_file)(int32_t domain, const str& file) = nullptr;

str build_change_rtp_dest(const str& leg, const str& receiver) {
  return soap_tlv(media_kind::change_rtp_dest,
                  soap_tlv(media_tag::call_id, leg) + soap_tlv(media_tag::add_listener, receiver));
}

str build_clear_rtp_dest(const str& leg) {
  return soap_tlv(media_kind::clear_rtp_dest, soap_tlv(media_tag::call_id, leg));
}

str build_connect_calls(const str& first, const str& second) {
  return soap_tlv(media_kind::connect_calls,
                  soap_tlv(media_tag::call_id, first) + soap_tlv(media_tag::call_id, second));
}

str build_conf_mute(const str& conference, bool muted) {
  return soap_tlv(media_kind::conf_mute, soap_tlv(media_tag::conference_number, conference) +
                                             soap_tlv_bool(media_tag::muted, muted));
}

str build_audio_flush(const str& file) {
  return soap_tlv(media_kind::audio_flush, soap_tlv(media_tag::file_name, file));
}

str build_delete_file(const str& file, bool cache_only) {
  return soap_tlv(media_kind::delete_file,
                  soap_tlv(media_tag::name, file) + soap_tlv_bool(media_tag::cache, cache_only));
}

str build_playback_speed(const str& leg, int32_t speed) {
  return soap_tlv(media_kind::playback_speed,
                  soap_tlv(media_tag::call_id, leg) + soap_tlv_int(media_tag::speed, speed));
}

str build_fax_detection(const str& leg, bool enabled) {
  return soap_tlv(media_kind::fax_detection,
                  soap_tlv(media_tag::call_id, leg) + soap_tlv_bool(media_tag::enabled, enabled));
}

str build_start_t38(const str& leg, const str& fax_file, bool ced, bool t38) {
  str fields = soap_tlv(media_tag::call_id, leg) + soap_tlv(media_tag::fax_file, fax_file);
  if (ced) fields += soap_tlv_cstr(media_tag::ced, "ced");
  fields += soap_tlv_bool(media_tag::enabled, t38);
  return soap_tlv(media_kind::start_t38, fields);
}

str build_add_fax_page(const str& leg, const str& page, int32_t page_count) {
  return soap_tlv(media_kind::add_fax_page, soap_tlv(media_tag::call_id, leg) +
                                                soap_tlv(media_tag::body, page) +
                                                soap_tlv_int(media_tag::page_count, page_count));
}

str build_call_mute(const str& leg, bool muted) {
  return soap_tlv(media_kind::call_mute,
                  soap_tlv(media_tag::call_id, leg) + soap_tlv_bool(media_tag::muted, muted));
}

str build_conference_announcement(const str& conference, const str& list) {
  return soap_tlv(media_kind::conference_announcement,
                  soap_tlv(media_tag::conference_number, conference) +
                      soap_tlv(media_tag::name, list));
}

void post_change_rtp_dest(const str& leg, const str& receiver) {
  kadmel_post(build_change_rtp_dest(leg, receiver));
}
void post_clear_rtp_dest(const str& leg) { kadmel_post(build_clear_rtp_dest(leg)); }
void post_connect_calls(const str& first, const str& second) {
  kadmel_post(build_connect_calls(first, second));
}
void post_conf_mute(const str& conference, bool muted) {
  kadmel_post(build_conf_mute(conference, muted));
}
void post_audio_flush(const str& file) { kadmel_post(build_audio_flush(file)); }
void post_playback_speed(const str& leg, int32_t speed) {
  kadmel_post(build_playback_speed(leg, speed));
}
void post_fax_detection(const str& leg, bool enabled) {
  kadmel_post(build_fax_detection(leg, enabled));
}
void post_start_t38(const str& leg, const str& fax_file, bool ced, bool t38) {
  kadmel_post(build_start_t38(leg, fax_file, ced, t38));
}
void post_add_fax_page(const str& leg, const str& page, int32_t page_count) {
  kadmel_post(build_add_fax_page(leg, page, page_count));
}

void post_delete_file(int32_t domain, const str& file, bool cache_only) {
  if (on_post_delete_file) on_post_delete_file(domain, file);
  kadmel_post(build_delete_file(file, cache_only));
  after_file_deletion_posted(domain, file);
}
