// The fixture of the destination-walk tests: a pending INVITE of its own,
// the walk's exits (transmission, local answers, erasure) recorded as
// events, both address families on, the SIP and DNS log categories turned
// up, and a resolver pointed at the test's own servers.
#pragma once

#include <string>
#include <vector>

#include "foundation/net_info.h"
#include "server/transport/destination_resolution.h"
#include "server/transport/pending_packet.h"
#include "server/transport/response_routing.h"
#include "server/transport/transport_send.h"
#include "tests/server/dns/dns_test_util.h"

namespace walk_test {

using dns_test::text;

inline std::vector<std::string>& events() {
  static std::vector<std::string> list;
  return list;
}
inline void on_send(const pending_packet_ref& ref) {
  pending_packet& p = *ref.get();
  events().push_back("send " + text(transport_endpoint_to_string(p.transport, p.address)));
}
inline void on_response(const sip_message& m) {
  events().push_back("response " + std::to_string(m.status) + (m.no_rx_log ? " local" : ""));
}
inline void on_erase(const pending_packet_ref&, const str& call_id) { events().push_back("erase " + text(call_id)); }

class DestinationWalk : public dns_test::resolver_fixture {
 protected:
  void SetUp() override {
    resolver_fixture::SetUp();
    events().clear();
    send_a_packet_observer = on_send;
    travel_backward_observer = on_response;
    erase_pending_packet_observer = on_erase;
    saved_sip_level_ = system_log.level[log_cat_sip];
    system_log.level[log_cat_sip] = 9;
    saved_v4_ = ipv4_enabled;
    saved_v6_ = ipv6_enabled;
    ipv4_enabled = ipv6_enabled = true;
    packet_ = new pending_packet;
    ref_ = pending_packet_ref(packet_);
    packet_->packet_number = 7;
    packet_->message.is_request = true;
    packet_->message.method = method_invite;
    packet_->message.call_id = str("call-1");
    packet_->message.trunk_key = str("t1");
  }
  void TearDown() override {
    packet_->retransmit_timer.clear();  // its bound handle would keep the packet
    ref_.reset();
    send_a_packet_observer = nullptr;
    travel_backward_observer = nullptr;
    erase_pending_packet_observer = nullptr;
    system_log.level[log_cat_sip] = saved_sip_level_;
    ipv4_enabled = saved_v4_;
    ipv6_enabled = saved_v6_;
    resolver_fixture::TearDown();
  }
  void queue(const std::vector<std::string>& steps) {
    packet_->resolve_queue.clear();
    for (const std::string& s : steps) packet_->resolve_queue.push_back(str(s.c_str()));
  }
  std::vector<std::string> queued() const {
    std::vector<std::string> out;
    for (const str& s : packet_->resolve_queue) out.push_back(text(s));
    return out;
  }
  void walk(const std::vector<std::string>& steps) {
    queue(steps);
    route_pending_packet(ref_);
  }

  pending_packet* packet_ = nullptr;
  pending_packet_ref ref_;

 private:
  bool saved_v4_ = true, saved_v6_ = true;
  uint32_t saved_sip_level_ = 0;
};

using strings = std::vector<std::string>;

}  // namespace walk_test
