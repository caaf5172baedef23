#include "server/transport/request_routing.h"

#include "bus/setting_numbers.h"
#include "crypto/digest.h"
#include "foundation/log.h"
#include "foundation/run_mutexes.h"
#include "server/call_port/port_table.h"
#include "server/call_port/incoming_requests.h"
#include "server/call_port/signalling_standin.h"
#include "server/media/media_standin.h"
#include "server/media/media_timeouts.h"
#include "server/core/call_events.h"
#include "server/core/sip_packet_messages.h"
#include "server/auth/digest.h"
#include "server/registrar/reg_instance.h"
#include "server/core/server_settings.h"
#include "server/sip/sip_packet_log.h"
#include "server/transport/admission_limits.h"
#include "server/transport/registration_intake.h"
#include "server/transport/routing_log.h"
#include "server/transport/send_path.h"
#include "server/transport/pending_packet.h"
#include "server/transport/ua_profile.h"
#include "server/trunks/find_trunk.h"
#include "server/trunks/trunk.h"

namespace {

void answer(const sip_message& request, int32_t status, const char* reason) {
  send_packet(sip_message(status, str(reason), request));
}

str tag_of(const str& text) { return md5_hex(text).left(10); }

bool valid_port(int32_t port) { return port >= 0 && port < call_port_count; }

// A TLS request from the connection of a registered identity is
// authenticated by the transport.
void authenticate_by_connection(sip_message& request) {
  str key = str("tls:") + request.source.to_string();
  auto entry = ipadr2regs.find(key);
  if (entry == ipadr2regs.end()) return;
  auto r = reg_ins.find(entry->second);
  if (r == reg_ins.end() || !r->second.answered) return;
  name_addr identity = request.from;
  str preferred = request.get_header(str("P-Preferred-Identity"), str());
  if (!preferred.empty()) identity = name_addr(preferred);
  if (!(r->second.to.get_uri() == identity.get_uri())) return;
  log_for_domain(log_cat_sip, 8, r->second.log_domain, [] { return str("Packet authenticated by transport layer"); });
  request.authenticated = true;
}

bool from_loopback_device(const sip_message& request) {
  static const str loopback("\x7f\x00\x00\x01", 4);
  return request.source.address == loopback && request.transport.value == 1 &&
         !(request.source != request.local);
}

// The To tag and port of a tag-less INVITE. True when it was answered (a
// loop); trunk_key gets the trunk of a looped INVITE that is let through.
bool tag_invite(sip_message& request, str& trunk_key) {
  const str from_tag = request.from.tag();
  const int32_t sender = find_port(request.call_id, from_tag, str(), true);
  if (sender >= 0) {
    if (!srv_read_registry(reg_loop_detection).equals_cstring("false")) {
      if (!from_loopback_device(request)) {
        log_system(log_cat_trunk, 9, [] { return str("Reject loop packet"); });
        assign_to_tag(request);
        request.port = sender;
        answer(request, 482, "Loop Detected");
        return true;
      }
      log_system(log_cat_trunk, 9, [] { return str("Accepting packet from loopback device"); });
    }
    request.port = -1;
    auto range = callid_ports.equal_range(request.call_id);
    for (auto it = range.first; it != range.second; ++it) {
      call_port* p = call_port_at(it->second);
      if (!p) continue;
      log_system(log_cat_trunk, 8, [&] {
        return str::format("Call-ID=%s local=%s remote=%s", fmt_str(request.call_id), fmt_str(p->local_party.tag()),
                           fmt_str(p->remote_party.tag()));
      });
      if (p->remote_party.tag() == from_tag) {
        request.port = it->second;
        break;
      }
    }
    trunk_key = find_trunk(request, false);
    if (trunk_key.empty()) {
      log_system(log_cat_trunk, 8, [&] {
        uri target = request.request_uri;
        return str::format("Use loopback trunk for domain %s", fmt_str(target.get_host()));
      });
      trunk_key = str("lo");
    }
  } else {
    const int32_t earlier = find_port(request.call_id, str(), from_tag, false);
    if (call_port* p = call_port_at(earlier)) {
      log_for_domain(log_cat_sip, 8, p->domain_id, [] { return str("Tagging request with existing tag"); });
      request.to.set_tag(p->local_party.tag());
      request.port = earlier;
      log_sip_rx(request, p->domain_id, earlier);
    }
  }
  if (!valid_port(request.port)) {
    assign_to_tag(request);
    log_system(log_cat_trunk, 8, [&] {
      return str::format("Tag Call-ID=%s local=%s remote=%s", fmt_str(request.call_id), fmt_str(request.to.tag()),
                         fmt_str(from_tag));
    });
  }
  return false;
}

// Gives a tag-less request the To tag its method needs. True when answered.
bool tag_request(sip_message& request, str& trunk_key) {
  const str& method = request.method;
  if (method == method_cancel) {
    if (call_port* p = call_port_at(request.port))
      if (!p->local_party.tag().empty()) request.to.set_tag(p->local_party.tag());
  } else if (method == method_invite) {
    return tag_invite(request, trunk_key);
  } else if (method == method_register) {
    request.to.set_tag(tag_of(request.request_uri.to_string() + str(" ") + request.call_id + str(" ") +
                              str::str_unsigned(request.cseq)));
  } else if (method == method_subscribe || method == method_publish || method == method_options) {
    assign_to_tag(request);
  }
  return false;
}

void set_up_call_port(sip_message& request, call_port& port, const str& loop_trunk) {
  load_codec_preference();
  port.setup(request.call_id);
  port.remote_party = request.from;
  port.local_party = request.to;
  port.take_dialog(request);
  port.incoming = true;
  port.set_trunk(loop_trunk.empty() ? find_trunk(request, false) : loop_trunk);
  port.connection_key = request.connection;
  if (request.transport.value == 1 && !request.received.empty()) {
    port.outbound_proxy = str("sip:") + request.source.to_string() + str(";transport=udp");
    port.use_outbound_proxy = true;
    log_for_domain(log_cat_sip, 8, port.domain_id, [&] {
      return str::format("Using outbound proxy %s because UDP packet source did not match the via header",
                         fmt_str(port.outbound_proxy));
    });
  }
}

// Admits a new INVITE and gives it a call port. True when it was refused.
bool admit_invite(sip_message& request, bool tagless, const str& loop_trunk) {
  if (request.contact.empty()) {
    answer(request, 400, "Bad Request");
    return true;
  }
  if (invite_rate_exceeded()) {
    log_system(log_cat_sip, 3, [] { return str("DoS protection: Not accepting more calls"); });
    answer(request, 501, "Temporarily Unavailable");
    return true;
  }
  if (cpu_limit_exceeded(request.from.to_string(), request.to.to_string())) {
    log_system(log_cat_sip, 3, [] { return str("CPU limit: Not accepting more calls"); });
    answer(request, 501, "Temporarily Unavailable");
    return true;
  }
  if (!tagless) {
    answer(request, 481, "Call/Transaction Does Not Exist");
    return true;
  }
  request.port = allocate_call_port(request.call_id, request.to.tag());
  call_port* port = call_port_at(request.port);
  if (!port) {
    log_system(log_cat_sip, 3, [] { return str("No call ports: Not accepting more calls"); });
    answer(request, 501, "Temporarily Unavailable");
    return true;
  }
  set_up_call_port(request, *port, loop_trunk);
  return false;
}

// ICE credentials of the offer: per media description, then the session level.
void take_ice_credentials(sip_message& request, call_port& port) {
  if (request.bodies.empty() || request.bodies[0].sdps.empty()) return;
  const sdp& description = request.bodies[0].sdps[0];
  const str ufrag = request.get_header(str("Local-Ice-Ufrag"), str());
  const str pwd = request.get_header(str("Local-Ice-Pwd"), str());
  auto take = [&](const str& u, const str& w) {
    if (u.empty() || w.empty()) return;
    if (u == port.ice_ufrag && w == port.ice_pwd) return;
    port.ice_ufrag = u;
    port.ice_pwd = w;
    port.local_ice_ufrag = ufrag;
    port.local_ice_pwd = pwd;
    if (port.is_webrtc) port.reset_rtp_stream();
  };
  for (const sdp_media& m : description.media)
    take(m.get_attribute(str("ice-ufrag")), m.get_attribute(str("ice-pwd")));
  if (port.local_ice_pwd.empty())
    take(description.get_attribute(str("ice-ufrag")), description.get_attribute(str("ice-pwd")));
}

void to_call_port(sip_message& request) {
  const int32_t index = request.port;
  call_port& port = *call_port_at(index);
  // A new INVITE transaction may be answered with 100 "Trying" again; any
  // other request of a waiting leg gets none (over UDP a 100 to a
  // non-INVITE request would only stretch the peer's retransmissions).
  if (request.method == method_invite) port.trying_sent = false;
  if (request.to.tag().empty()) request.to.set_tag(port.local_party.tag());
  if (request.webrtc) port.is_webrtc = true;
  if (request.header_value(str("Proxy-Mode")).equals_cstring("true") && from_trunk_trusted_address(request))
    port.proxy_mode = true;
  take_ice_credentials(request, port);
  process_port_request(port, request, false);
  const bool refused_ack = request.method == method_ack && port.final_status() >= 300;
  if (refused_ack || request.method == method_bye) {
    // A BYE or CANCEL the leg took has told the control side already;
    // a second report would end the leg there twice.
    if (!port.end_reported) out_hangup(index, str("reject"), port.vq_session_report());
    call_port::erase_call_port(index);
  }
}

// A registration whose address of record is that URI and that has been answered.
reg_instance* registration_of_address(uri& address) {
  for (auto& [call_id, r] : reg_ins)
    if (r.answered && r.to.get_uri() == address) return &r;
  return nullptr;
}

// Out-of-dialog MESSAGE: only a trunk or the registration of the From's
// address of record may send one; anyone else is checked against that
// registration's credentials, or refused when there is none.
void stray_message(sip_message& request) {
  srv_run_mutex.must_own("travel_forward", 1);
  str registration = find_source_registration(request);
  const str trunk_key = find_trunk(request, false);
  auto t = trunk_key.empty() ? trunk_table.end() : trunk_table.find(trunk_key);
  if (t != trunk_table.end()) {
    if (check_trunk_request(t->second, request)) return;
  } else {
    uri from_uri = request.from.get_uri();
    auto sender = reg_ins.find(registration);
    const bool own = sender != reg_ins.end() && sender->second.answered && sender->second.to.get_uri() == from_uri;
    if (!own) {
      reg_instance* owner = registration_of_address(from_uri);
      if (!owner) {
        answer(request, 403, "Forbidden");
        return;
      }
      if (check_register_request(*owner, request)) return;
      registration = owner->call_id;
    }
  }
  if (!request.authenticated && content_type_base(request.content_type).equals_cstring("x-pbx-config")) {
    answer(request, 403, "Authentication Required");
    return;
  }
  str text;
  if (!request.bodies.empty() && !request.bodies[0].texts.empty()) text = request.bodies[0].texts[0];
  out_incoming_im(request.from.compose(), request.to.compose(), request.content_type, text,
                  request.get_header(str("Subject"), str("s")), registration);
  answer(request, 200, "Ok");
}

void stray_options(sip_message& request) {
  const bool answered = srv_read_registry(reg_out_of_dialog_options).equals_cstring("true") ||
                        ipadr2regs.count(transport_endpoint_to_string(request.transport,
                                                                                    request.source)) > 0 ||
                        !find_trunk(request, false).empty();
  if (!answered) return;
  sip_message ok(200, str("Ok"), request);
  ok.add_header(str("Allow"), str("INVITE, ACK, CANCEL, BYE, REFER, PRACK, INFO, UPDATE"));
  send_packet(ok);
}

// A request that no call port takes.
void stray_request(sip_message& request) {
  const str& method = request.method;
  if (method == method_ack) return;
  auto r = reg_ins.find(request.call_id);
  if (r != reg_ins.end()) {
    sip_message refusal(500, str("Not Implemented"), request);
    refusal.domain = r->second.log_domain;
    send_packet(refusal);
  } else if (method == method_notify) {
    answer(request, 404, "Not Available");
  } else if (method == method_message) {
    stray_message(request);
  } else if (method == method_options) {
    stray_options(request);
  } else if (method == method_bye || method == method_cancel) {
    answer(request, 481, "Call/Transaction Does Not Exist");
  } else {
    answer(request, 501, "Not Supported");
  }
}

}  // namespace

void assign_to_tag(sip_message& request) {
  request.to.set_tag(tag_of(request.request_uri.to_string() + str(" ") + request.call_id));
}

bool from_trunk_trusted_address(const sip_message& message) {
  const str address = transport_endpoint_to_string(message.transport, message.source);
  for (const auto& [key, t] : trunk_table)
    if (t.trusted.count(address)) return true;
  return false;
}

void travel_forward(sip_message& request) {
  if (request.via.empty()) return;
  if (request.transport.value == 3) authenticate_by_connection(request);
  const bool tagless = request.to.tag().empty();
  str loop_trunk;
  if (tagless && tag_request(request, loop_trunk)) return;
  if (request.method == method_register || request.method == method_subscribe) {
    if (!ua_profile_request(request)) registration_intake(request, tagless);
    return;
  }
  if (request.method == method_invite && request.port < 0 && admit_invite(request, tagless, loop_trunk)) return;
  if (valid_port(request.port) && call_port_at(request.port)->port_index >= 0) {
    to_call_port(request);
    return;
  }
  stray_request(request);
}
