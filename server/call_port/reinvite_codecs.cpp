// A leg's two codec lists (what the control side prefers, and what the leg
// may offer or answer with given its peer and the leg it is bridged to) and
// the re-INVITE of a bridged pair onto a common codec.
#include "bus/setting_numbers.h"
#include "server/call_port/call_port.h"
#include "server/call_port/port_log.h"
#include "server/call_port/port_table.h"
#include "server/core/server_settings.h"

namespace {

// One more than the decimal text, carried through every digit; text with
// anything but digits counts as 0.
str increment_decimal(const str& text) {
  if (text.empty() || !text.is_decimal()) return str("1");
  std::string digits(text.data(), static_cast<size_t>(text.length()));
  size_t i = digits.size();
  while (i > 0) {
    i--;
    if (digits[i] != '9') {
      digits[i]++;
      return str(digits.data(), static_cast<int32_t>(digits.size()));
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
  return str(digits.data(), static_cast<int32_t>(digits.size()));
}

void log_sip_line(const call_port& leg, int level, const char* text) {
  if (port_should_log(log_cat_sip, level, leg.domain_id)) port_log(log_cat_sip, level, leg.domain_id, str(text));
}

}  // namespace

void call_port::set_codecs(const str& codecs, bool lock, const str& dtmf_mode, int32_t limit) {
  if (codecs.empty()) {
    codec_preferences.assign(default_payload_map.preference.begin(), default_payload_map.preference.end());
    if (port_should_log(log_cat_media, 7, domain_id))
      port_log(log_cat_media, 7, domain_id,
               str::format("Port %d: Set codec preference count %d", fmt_int(port_index),
                           fmt_int(static_cast<int32_t>(codec_preferences.size()))));
  } else {
    codec_preferences.clear();
    for (const str& word : split_to_vector(codecs, ' ')) {
      const int32_t codec = codec_id_of_short_name(word);
      if (codec <= 0) continue;
      if (codec_preferences.size() < static_cast<uint32_t>(limit)) codec_preferences.push_back(codec);
    }
    codec_preferences.push_back(codec_id_telephone_event);
    if (port_should_log(log_cat_media, 7, domain_id))
      port_log(log_cat_media, 7, domain_id,
               str::format("Port %d: Set codecs to %s preference count %d", fmt_int(port_index), fmt_str(codecs),
                           fmt_int(static_cast<int32_t>(codec_preferences.size()))));
  }
  codec_lock = lock;
  codec_limit = limit;
  inband_dtmf_mode = dtmf_mode;
}

void call_port::update_available_codecs() {
  available_codecs.clear();
  std::set<int32_t> handled;
  bool hold_event = false;
  auto take = [&](int32_t codec) {
    if (codec == codec_id_telephone_event) {
      hold_event = true;
    } else {
      available_codecs.push_back(codec);
      if (port_should_log(log_cat_media, 9, domain_id))
        port_log(log_cat_media, 9, domain_id,
                 str::format("Port %d: Adding codec %s to available list", fmt_int(port_index),
                             fmt_str(codec_rtpmap_name(codec))));
    }
    handled.insert(codec);
  };
  call_port* other = connected_port >= 0 && connected_port < 1024 ? call_port_at(connected_port) : nullptr;
  if (other != nullptr && other->oa_state != 0 && other->oa_state != 3) {
    for (int32_t codec : codec_preferences)
      if (payload_map.payload_type_of(codec) != -1 && other->payload_map.payload_type_of(codec) != -1 &&
          !handled.count(codec))
        take(codec);
  }
  const bool no_peer_description = oa_state == 0 || oa_state == 3;
  for (int32_t codec : codec_preferences) {
    if (no_peer_description || payload_map.payload_type_of(codec) != -1) {
      if (!handled.count(codec)) take(codec);
    } else if (codec != 0 && port_should_log(log_cat_media, 9, domain_id)) {
      port_log(log_cat_media, 9, domain_id,
               str::format("Port %d: Connected device does not support codec %s", fmt_int(port_index),
                           fmt_str(codec_rtpmap_name(codec))));
    }
  }
  if (hold_event && !available_codecs.empty()) available_codecs.push_back(codec_id_telephone_event);
  const int32_t preferred = static_cast<int32_t>(codec_preferences.size());
  if (available_codecs.empty()) {
    if (port_should_log(log_cat_media, 3, domain_id))
      port_log(log_cat_media, 3, domain_id,
               str::format("Port %d: Update codecs preference size %d, available codecs list is empty",
                           fmt_int(port_index), fmt_int(preferred)));
  } else if (port_should_log(log_cat_media, 9, domain_id)) {
    port_log(log_cat_media, 9, domain_id,
             str::format("Port %d: Update codecs preference size %d, available codecs size %d", fmt_int(port_index),
                         fmt_int(preferred), fmt_int(static_cast<int32_t>(available_codecs.size()))));
  }
}

bool call_port::reinvite_ready() const {
  if (state_code < 200 || rtp_destinations.size() != 1) return false;
  const call_port* other = call_port_at(*rtp_destinations.begin());
  return other != nullptr && other->state_code >= 200;
}

void call_port::perform_reinvite() {
  if (rtp_destinations.size() != 1) {
    log_sip_line(*this, 5, "Re-INVITE is not possible because there is no other side");
    return;
  }
  call_port* other = call_port_at(*rtp_destinations.begin());
  if (other == nullptr) return;
  call_port* target = nullptr;
  const bool own_trunk = !trunk_id.empty();
  const bool other_trunk = !other->trunk_id.empty();
  if (!own_trunk && !other_trunk) {
    if (oa_state == 4 || oa_state == 5)
      target = other;
    else if (other->oa_state == 4 || other->oa_state == 5)
      target = this;
  } else if (!own_trunk) {
    target = this;
  } else if (!other_trunk) {
    target = other;
  } else {
    log_sip_line(*this, 5, "Re-INVITE on trunk");
    if (srv_read_registry(reg_trunk_reinvite).equals_cstring("true")) target = this;
  }
  if (target == nullptr) {
    log_sip_line(*this, 5, "Cannot perform Re-INVITE");
    return;
  }
  if (target->oa_state == 3 && !target->update_supported) {
    log_sip_line(*this, 5, "Cannot send Re-INVITE (offer has already been sent and UA does not support UPDATE)");
    return;
  }
  log_sip_line(*this, 7, "Performing Re-INVITE");
  target->update_available_codecs();
  target->local_sdp.session_version = increment_decimal(target->local_sdp.session_version);
  target->write_media_attributes();
  target->update_session();
}
