// A server side with an empty trunk table: srv_run_mutex held, the up
// messages and the requests handed to the send path captured, and the
// trunk timers cancelled with the table when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/post_trunk.h"
#include "bus/soap_queues.h"
#include "foundation/clock.h"
#include "foundation/run_mutexes.h"
#include "server/transport/known_callids.h"
#include "server/transport/send_path.h"
#include "server/trunks/trunk.h"
#include "tests/support/soap_fields.h"

namespace trunk_test {

inline std::vector<soap_fields> ups;
inline std::vector<sip_message> sent;
inline std::vector<std::string> disconnects;

inline std::string text(const str& v) { return std::string(v.data(), v.length()); }

inline ip_endpoint at(const char* address, int port) { return ip_endpoint(parse_ip_adr(str(address)), port); }

class trunk_fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    srv_run_mutex.lock("trunk_fixture", 1);
    clear();
    out_post_observer = [](const str& m) { ups.push_back(read_soap(m)); };
    send_packet_observer = [](const sip_message& m) { sent.push_back(m); };
    disconnect_sip_clients_hook = [](const str& id) { disconnects.push_back(text(id)); };
  }
  void TearDown() override {
    out_post_observer = nullptr;
    send_packet_observer = nullptr;
    disconnect_sip_clients_hook = nullptr;
    clear();
    srv_run_mutex.unlock("trunk_fixture", 1);
  }
  static void clear() {
    trunk_table.clear();
    trunk_lines.clear();
    trunk_callids.clear();
    known_callids.clear();
    ups.clear();
    sent.clear();
    disconnects.clear();
  }
  // The up messages of one kind, in order.
  static std::vector<soap_fields> ups_of(int32_t kind) {
    std::vector<soap_fields> out;
    for (const soap_fields& m : ups)
      if (m.kind == kind) out.push_back(m);
    return out;
  }
  static trunk& add(const char* id) { return trunk_table_find_or_add(str(id)); }
};

}  // namespace trunk_test
