#include "pbx/incoming_call.h"

#include "bus/call_event_tags.h"
#include "bus/soap_message.h"

void decode_incoming_call_info(const str& payload, incoming_call_info& c) {
  namespace t = soap_tag;
  c.raw_message = payload;
  str rest = payload, value;
  int32_t tag = 0;
  while (soap_next_tlv(rest, tag, value)) {
    switch (tag) {
      case t::call_id: c.leg_id = value; break;
      case t::incoming_call_id: c.call_id = value; break;
      case t::request_target: c.request_uri = ::uri(value); break;
      case t::from: c.from = name_addr(value); break;
      case t::to: c.to = name_addr(value); break;
      case t::contact: c.contact = name_addr(value); break;
      case t::diversion: c.diversion = name_addr(value); break;
      case t::trunk: c.trunk = value; break;
      case t::replaces: c.replaces = value; break;
      case t::codec: c.codec = value; break;
      case t::preferred_identity: c.ppi = value; break;
      case t::p_asserted_identity: c.pai = value; break;
      case t::remote_party_id: c.rpi = value; break;
      case t::registration: c.registration = value; break;
      case t::transport: c.source_text = value; break;
      case t::body: c.packet = value; break;
      case t::address: c.source.address = value; break;
      case t::port: c.source.port = value.to_int(); break;
      case t::privacy: c.privacy = soap_bool(value); break;
      case t::auto_answer: c.auto_answer = value; break;
      case t::history_info: c.history_info.push_back(value); break;
      case t::connection: c.connection = value; break;
      case t::user_agent: c.user_agent = value; break;
      default: break;
    }
  }
}
