#include "pbx/soap/wrtc_dtls.h"

#include "bus/media_tags.h"
#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "crypto/digest.h"
#include "crypto/tls.h"
#include "foundation/encoding.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/profiler.h"
#include "foundation/timer.h"
#include "mail/tls_parameters_standin.h"
#include "pbx/user_accessors.h"
#include "web/browser_calls_standin.h"
#include "web/http_connection_standin.h"

namespace {

constexpr int32_t websocket_protocol = 6;
constexpr uint32_t last_retransmit_interval = 60;  // seconds: no retransmission from here on

void log_sip(int level, const str& text) {
  if (should_log(log_cat_sip, level)) log_add_message_global(log_cat_sip, level, 0, text, empty_str);
}

// Hands every browser call with the Call-ID on a WebSocket connection to f,
// with its connection, until f answers false.
template <class F>
void for_each_browser_call(const str& call_id, F f) {
  for (auto& entry : connection_table) {
    http_request& connection = entry.second;
    if (connection.protocol != websocket_protocol) continue;
    browser_call* call = find_browser_call(connection, call_id);
    if (call != nullptr && !f(connection, *call)) return;
  }
}

// The digest of the named SDP hash function, or empty for another name.
str digest_named(const str& name, const str& data) {
  if (name.equals_cstring("sha-1")) return sha1_binary(data);
  if (name.equals_cstring("sha-256")) return sha256_binary(data);
  if (name.equals_cstring("sha-384")) return sha384_binary(data);
  if (name.equals_cstring("sha-512")) return sha512_binary(data);
  return str();
}

// "AB:CD:...": the hex pairs of the bytes, upper case, colon-separated.
str colon_hex(const str& bytes) {
  const str plain = hex_encode(bytes, true);
  str text;
  for (int32_t i = 0; i + 1 < plain.length(); i += 2) {
    if (i > 0) text.append_char(':');
    text += plain.substr(i, 2);
  }
  return text;
}

// The MKI as "value:length" (decimal), empty when there is none.
str mki_text(const str& mki) {
  if (mki.empty()) return str();
  uint32_t value = 0;
  for (int32_t i = 0; i < mki.length(); i++) value = (value << 8) | mki.at(i);
  return str::str_uint64(value) + str(":") + str::str_int(mki.length());
}

str build_keys(const str& call_id, const tls& engine) {
  const bool server = engine.params.connection_end == 0;
  return soap_tlv(media_kind::wrtc_dtls_output,
                  soap_tlv(media_tag::call_id, call_id) + soap_tlv_cstr(media_tag::dtls_action, "keys") +
                      soap_tlv(media_tag::dtls_data, engine.srtp_keying_material) +
                      soap_tlv(media_tag::srtp_profile, engine.srtp_profile) +
                      soap_tlv(media_tag::dtls_mki, mki_text(engine.srtp_mki)) +
                      soap_tlv_cstr(media_tag::dtls_role, server ? "server" : "client"));
}

// The keys of a complete handshake, when the browser's certificate is the
// one its SDP named.
void post_keys(const str& call_id, const browser_call& call) {
  const tls& engine = call.dtls;
  const str leaf = engine.certificate.chain.empty() ? str() : engine.certificate.chain.front();
  if (leaf.empty() || !fingerprint_matches(leaf, call.fingerprint)) {
    log_sip(3, str::format("WebRTC call %s: DTLS certificate does not match the SDP fingerprint, no SRTP keys",
                           fmt_str(call_id)));
    return;
  }
  kadmel_post(build_keys(call_id, engine));
}

// Sends the engine's pending records and works its timer.
void transmit(const str& call_id, browser_call& call) {
  tls& engine = call.dtls;
  str batch;
  for (const auto& entry : engine.dtls_flight()) {
    const str& record = entry.second;
    if (batch.length() + record.length() > dtls_send_batch) post_dtls_send(call_id, batch);
    batch += record;
  }
  post_dtls_send(call_id, batch);
  if (engine.srtp_keys_ready) {
    engine.retransmit_timer.clear();
    post_keys(call_id, call);
    return;
  }
  // After a fatal alert the flight is dead: sending it again helps nobody.
  if (engine.failed) {
    engine.retransmit_timer.clear();
    return;
  }
  if (engine.retransmit_interval < last_retransmit_interval) {
    engine.retransmit_timer.callback(ctrl_timer_queue, seconds_to_ns(engine.retransmit_interval),
                                     callback_argument(dtls_retransmit, call_id));
    engine.retransmit_interval *= 2;
  }
}

}  // namespace

bool fingerprint_matches(const str& certificate_der, const str& fingerprint) {
  const str value = fingerprint.trim_set(str(" \t\r\n"));
  const int32_t blank = value.find_char(' ');
  if (blank <= 0) return false;
  const str digest = digest_named(value.left(blank).to_lower(), certificate_der);
  if (digest.empty()) return false;
  return value.substr_from(blank + 1).trim_set(str(" \t")).to_upper() == colon_hex(digest);
}

void post_dtls_send(const str& call_id, str& records) {
  if (records.empty()) return;
  kadmel_post(soap_tlv(media_kind::wrtc_dtls_output, soap_tlv(media_tag::call_id, call_id) +
                                                         soap_tlv_cstr(media_tag::dtls_action, "send") +
                                                         soap_tlv(media_tag::dtls_data, records)));
  records = str();
}

void process_wrtc_dtls(const str& payload) {
  str call_id, action, data;
  str rest = payload;
  int32_t tag = 0;
  str value;
  while (soap_next_tlv(rest, tag, value)) {
    if (tag == media_tag::call_id) call_id = value;
    if (tag == media_tag::dtls_action) action = value;
    if (tag == media_tag::dtls_data) data = value;
  }
  for_each_browser_call(call_id, [&](http_request& connection, browser_call& call) {
    log_sip(5, str::format("DTLS WebRTC call %s", fmt_str(call_id)));
    tls& engine = call.dtls;
    if (action.equals_cstring("dtlsstart")) {
      if (engine.started) return false;
      const int32_t domain = user_domain(connection.user_id);
      const str name = domain_name(domain);
      engine.set_owner_index(domain);
      engine.set_domain(name);
      engine.set_server_name(name);
      set_tls_parameters(engine);
      engine.start_dtls(true);
    } else if (action.equals_cstring("dtlsclean")) {
      engine.reset();
      return false;
    } else {
      engine.dtls_receive(data);
    }
    if (engine.flight_ready) {
      engine.flight_ready = false;
      engine.retransmit_interval = 1;
      dtls_retransmit(call_id);
    }
    return true;
  });
}

void dtls_retransmit(const str& call_id) {
  profiling_scope scope(str("DTLS retransmit callback"));
  for_each_browser_call(call_id, [&](http_request&, browser_call& call) {
    log_sip(5, str::format("Retransmit WebRTC call %s", fmt_str(call_id)));
    transmit(call_id, call);
    return true;
  });
}
