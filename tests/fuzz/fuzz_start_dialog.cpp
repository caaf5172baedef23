// The start-dialog request on arbitrary bytes: reading never crashes; what
// was read, written again, reads back as the same request; a paging target
// that is accepted names a real endpoint and a payload type with a codec.
#include <cstdint>
#include <cstdlib>

#include "bus/post_dialog.h"
#include "bus/soap_message.h"
#include "server/codecs/codec_state.h"
#include "server/core/start_dialog.h"
#include "tests/support/posted_messages.h"

namespace {

bool same(const start_dialog_request& a, const start_dialog_request& b) {
  // The web addresses travel only with a melody.
  bool web = a.ring_melody.empty() ? b.web_addresses.empty() : a.web_addresses == b.web_addresses;
  return web && a.domain_id == b.domain_id && a.call_id == b.call_id && a.trunk == b.trunk &&
         a.registration_call_id == b.registration_call_id && a.connection == b.connection &&
         a.proxy_peer == b.proxy_peer && a.secure_media == b.secure_media && a.credentials == b.credentials &&
         a.request_target == b.request_target && a.from == b.from && a.to == b.to &&
         a.outbound_proxy == b.outbound_proxy && a.p_preferred_identity == b.p_preferred_identity &&
         a.p_asserted_identity == b.p_asserted_identity && a.remote_party_id == b.remote_party_id &&
         a.privacy == b.privacy && a.charging_vector == b.charging_vector && a.referred_by == b.referred_by &&
         a.geolocation == b.geolocation && a.spam_score == b.spam_score && a.ring_melody == b.ring_melody &&
         a.diversion == b.diversion && a.history_info == b.history_info &&
         a.follow_redirect == b.follow_redirect && a.codecs == b.codecs && a.codec_lock == b.codec_lock &&
         a.codec_count == b.codec_count && a.dtmf_mode == b.dtmf_mode && a.extra_headers == b.extra_headers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  const str payload(data, static_cast<int32_t>(size));
  start_dialog_request first;
  read_start_dialog(payload, first);

  str written = build_start_dialog(first), inner;
  int32_t kind = -1;
  if (!soap_next_tlv(written, kind, inner) || kind != 78) abort();
  start_dialog_request back;
  read_start_dialog(inner, back);
  if (!same(first, back)) abort();

  ip_endpoint destination;
  int32_t payload_type = -1;
  if (parse_media_target(first.media_target, destination, payload_type) ||
      parse_media_target(payload, destination, payload_type)) {
    if (destination.port < 1 || destination.port > 65535) abort();
    if (destination.address.length() != 4 && destination.address.length() != 16) abort();
    if (default_codec_of_payload_type(payload_type) < 0) abort();
  }
  return 0;
}
