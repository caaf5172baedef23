#include "bus/post_dialog.h"

#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "bus/call_event_tags.h"

namespace {

void add_if_set(str& out, int32_t tag, const str& value) {
  if (!value.empty()) out += soap_tlv(tag, value);
}

}  // namespace

str build_start_dialog(const start_dialog_request& r) {
  using namespace soap_tag;
  str f = soap_tlv(call_id, r.call_id) + soap_tlv_int(domain_id, r.domain_id);
  add_if_set(f, trunk, r.trunk);
  add_if_set(f, registration_call_id, r.registration_call_id);
  add_if_set(f, proxy_peer, r.proxy_peer);
  if (r.secure_media) f += soap_tlv_bool(secure_media, true);
  for (const credential_pair& c : r.credentials) f += soap_tlv(user_name, c.first) + soap_tlv(password, c.second);
  f += soap_tlv(request_target, r.request_target);
  add_if_set(f, connection, r.connection);
  f += soap_tlv(from, r.from) + soap_tlv(to, r.to) + soap_tlv(outbound_proxy, r.outbound_proxy);
  add_if_set(f, p_preferred_identity, r.p_preferred_identity);
  add_if_set(f, p_asserted_identity, r.p_asserted_identity);
  add_if_set(f, remote_party_id, r.remote_party_id);
  add_if_set(f, privacy, r.privacy);
  add_if_set(f, charging_vector, r.charging_vector);
  add_if_set(f, referred_by, r.referred_by);
  add_if_set(f, geolocation, r.geolocation);
  add_if_set(f, spam_score, r.spam_score);
  // The ring-tone URL needs the web addresses, so they travel exactly with a
  // melody, even when empty.
  if (!r.ring_melody.empty()) f += soap_tlv(ring_melody, r.ring_melody) + soap_tlv(web_addresses, r.web_addresses);
  add_if_set(f, diversion, r.diversion);
  for (const str& entry : r.history_info) f += soap_tlv(history_info, entry);
  if (r.follow_redirect) f += soap_tlv_bool(follow_redirect, true);
  add_if_set(f, codecs, r.codecs);
  f += soap_tlv_bool(codec_lock, r.codec_lock) + soap_tlv_int(codec_count, r.codec_count);
  add_if_set(f, dtmf_mode, r.dtmf_mode);
  add_if_set(f, extra_headers, r.extra_headers);
  return soap_tlv(soap_kind::start_dialog, f);
}

str build_start_multicast_dialog(int32_t domain_id, const str& call_id, const str& media_target,
                                 const str& display, const str& codec, int32_t max_duration) {
  using namespace soap_tag;
  str f = soap_tlv(soap_tag::call_id, call_id) + soap_tlv(soap_tag::media_target, media_target) +
          soap_tlv(to, display.empty() ? str("PA") : display);
  add_if_set(f, codecs, codec);
  f += soap_tlv_int(soap_tag::domain_id, domain_id) + soap_tlv_int(soap_tag::max_duration, max_duration);
  return soap_tlv(soap_kind::start_dialog, f);
}

void post_start_dialog(int32_t domain_id, const str& call_id, const str& trunk,
                       const str& registration_call_id, const str& connection,
                       const str& proxy_peer, bool secure_media,
                       const std::vector<credential_pair>& credentials,
                       const str& request_target, const str& from, const str& to,
                       const str& outbound_proxy, const str& p_preferred_identity,
                       const str& p_asserted_identity, const str& remote_party_id,
                       const str& privacy, const str& charging_vector, const str& referred_by,
                       const str& geolocation, const str& spam_score, const str& ring_melody,
                       const str& web_addresses, const str& diversion,
                       const std::vector<str>& history_info, bool follow_redirect,
                       const str& codecs, bool codec_lock, int32_t codec_count,
                       const str& dtmf_mode, const str& extra_headers) {
  start_dialog_request r;
  r.domain_id = domain_id;
  r.call_id = call_id;
  r.trunk = trunk;
  r.registration_call_id = registration_call_id;
  r.connection = connection;
  r.proxy_peer = proxy_peer;
  r.secure_media = secure_media;
  r.credentials = credentials;
  r.request_target = request_target;
  r.from = from;
  r.to = to;
  r.outbound_proxy = outbound_proxy;
  r.p_preferred_identity = p_preferred_identity;
  r.p_asserted_identity = p_asserted_identity;
  r.remote_party_id = remote_party_id;
  r.privacy = privacy;
  r.charging_vector = charging_vector;
  r.referred_by = referred_by;
  r.geolocation = geolocation;
  r.spam_score = spam_score;
  r.ring_melody = ring_melody;
  r.web_addresses = web_addresses;
  r.diversion = diversion;
  r.history_info = history_info;
  r.follow_redirect = follow_redirect;
  r.codecs = codecs;
  r.codec_lock = codec_lock;
  r.codec_count = codec_count;
  r.dtmf_mode = dtmf_mode;
  r.extra_headers = extra_headers;
  kadmel_post(build_start_dialog(r));
}
