// Received requests and responses for the routing tests, stamped as SIP
// reception leaves them (source, local address, transport, connection).
#pragma once

#include <string>

#include "server/sip/sip_message.h"
#include "tests/server/server_standins.h"

namespace server_test {

inline const ip_endpoint phone = endpoint("192.0.2.7", 40000);
inline const ip_endpoint own_address = endpoint("192.0.2.1", 5060);

struct packet {
  std::string method = "INVITE";
  std::string target = "sip:200@pbx.example.com";
  std::string from = "<sip:100@pbx.example.com>;tag=f1";
  std::string to_tag;
  std::string call_id = "c1@h";
  unsigned cseq = 1;
  std::string contact = "Contact: <sip:100@192.0.2.7:40000>\r\n";
  std::string extra;  // further header lines
  std::string body;   // with extra holding its Content-Type
  bool via = true;
};

inline transport_type transport_named(const std::string& name) {
  transport_type t;
  t.value = name == "udp" ? 1 : name == "tcp" ? 2 : name == "tls" ? 3 : 0;
  return t;
}

inline sip_message received_request(const packet& p, const std::string& transport = "udp",
                                    const ip_endpoint& source = phone) {
  std::string text = p.method + " " + p.target + " SIP/2.0\r\n";
  if (p.via) text += "Via: SIP/2.0/" + transport + " 192.0.2.7:40000;branch=z9hG4bK-1\r\n";
  text += "From: " + p.from + "\r\nTo: <sip:200@pbx.example.com>" + (p.to_tag.empty() ? "" : ";tag=" + p.to_tag) +
          "\r\nCall-ID: " + p.call_id + "\r\nCSeq: " + std::to_string(p.cseq) + " " + p.method + "\r\n" + p.contact +
          p.extra + "Content-Length: " + std::to_string(p.body.size()) + "\r\n\r\n" + p.body;
  sip_message m;
  m.transport = transport_named(transport);
  m.parse(t(text));
  m.source = source;
  m.local = own_address;
  m.connection = str("udp:1");
  return m;
}

inline sip_message received_response(int status, const std::string& reason, const std::string& cseq_method,
                                     const std::string& extra = "", const std::string& body = "") {
  std::string text = "SIP/2.0 " + std::to_string(status) + " " + reason +
                     "\r\nVia: SIP/2.0/UDP 192.0.2.1;branch=z9hG4bK-x\r\nFrom: <sip:1@h>;tag=a\r\nTo: <sip:2@h>;tag=b\r\n"
                     "Call-ID: c1@h\r\nCSeq: 2 " + cseq_method + "\r\n" + extra +
                     "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  sip_message m;
  m.transport.value = 1;
  m.parse(t(text));
  m.source = endpoint("198.51.100.5", 5060);
  return m;
}

// A leg in use with the given tags, as an INVITE made it.
inline int32_t open_leg(const char* call_id, const char* local_tag, const char* remote_tag) {
  int32_t index = allocate_call_port(str(call_id), str(local_tag));
  call_port* p = call_port_at(index);
  p->local_party.set(str("<sip:200@pbx.example.com>"));
  p->local_party.set_tag(str(local_tag));
  p->remote_party.set(str("<sip:100@pbx.example.com>"));
  p->remote_party.set_tag(str(remote_tag));
  return index;
}

}  // namespace server_test
