// The server handlers of the domain list, the domains' SIP log filters, the
// listener links and the connection of a leg, each fed the message that the
// control side's sender builds, through the server's dispatcher.
#include "server/core/configuration_handlers.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "bus/post_configuration.h"
#include "bus/soap_message.h"
#include "foundation/run_mutexes.h"
#include "server/call_port/port_table.h"
#include "server/call_port/signalling_standin.h"
#include "server/media/media_standin.h"
#include "server/media/media_timeouts.h"
#include "server/core/kadmel_dispatch.h"
#include "tests/support/test_util.h"

namespace {

class ConfigurationHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    single_threaded = false;
    srv_run_mutex.lock("ConfigurationHandlers", 1);
    install_down_handlers();
    srv_domain_names.clear();
    srv_domain_sip_filters.clear();
    for (int32_t i : {0, 3, 5, 1023}) call_port_at(i)->port_index = i;
    callid_ports.emplace(str("leg@pbx"), 3);
  }
  void TearDown() override {
    for (int32_t i = 0; i < call_port_count; i++) {
      call_port_at(i)->port_index = -1;
      call_port_at(i)->listeners.clear();
      call_port_at(i)->connection_key = str();
    }
    callid_ports.clear();
    srv_run_mutex.unlock("ConfigurationHandlers", 2);
  }
  static std::map<std::string, int32_t> names() {
    std::map<std::string, int32_t> out;
    for (const auto& [name, id] : srv_domain_names) out[to_std(name)] = id;
    return out;
  }
};

TEST_F(ConfigurationHandlers, DomainListRebuildsTheNameTable) {
  struct row {
    const char* name;
    std::vector<domain_names> list;
    std::map<std::string, int32_t> table;
  } const cases[] = {
      {"two domains", {{4, {str("a.example"), str("b.example")}}, {7, {str("c.example")}}},
       {{"a.example", 4}, {"b.example", 4}, {"c.example", 7}}},
      {"same alias twice: the later record wins", {{4, {str("x.example")}}, {7, {str("x.example")}}},
       {{"x.example", 7}}},
      {"row id 0 is dropped", {{0, {str("zero.example")}}, {2, {str("two.example")}}},
       {{"two.example", 2}}},
      {"domain without aliases", {{9, {}}}, {}},
      {"no records empties the table", {}, {}},
  };
  srv_domain_names[str("stale.example")] = 99;
  for (const row& c : cases) {
    SCOPED_TRACE(c.name);
    kadmel_dispatch(build_replicate_domains(c.list));
    EXPECT_EQ(names(), c.table);
  }
}

TEST_F(ConfigurationHandlers, DomainRecordReadsTheLastRowIdAndIgnoresOtherFields) {
  str record = soap_tlv_int(64, 1) + soap_tlv(6, str("n.example")) + soap_tlv(99, str("x")) +
               soap_tlv_int(64, 8);
  kadmel_dispatch(soap_tlv(46, soap_tlv(43, record) + soap_tlv(6, str("outside.example"))));
  EXPECT_EQ(names(), (std::map<std::string, int32_t>{{"n.example", 8}}));
}

TEST_F(ConfigurationHandlers, SipFilterIsSetReplacedAndRemoved) {
  kadmel_dispatch(build_sip_filter(5, str("")));
  EXPECT_TRUE(srv_domain_sip_filters.empty()) << "an empty text for a domain without filter";
  kadmel_dispatch(build_sip_filter(5, str("sip=9 regs=true dialog=yes watchlist=10.0.0.1+%3A%3A1 other=true")));
  ASSERT_EQ(srv_domain_sip_filters.count(5), 1u);
  const sip_log_filter& f = srv_domain_sip_filters[5];
  EXPECT_TRUE(f.regs);
  EXPECT_FALSE(f.subnot);
  EXPECT_FALSE(f.dialog) << "only the exact value true";
  EXPECT_TRUE(f.other);
  EXPECT_EQ(f.watch, (std::set<str>{address_of("10.0.0.1"), address_of("::1")}));
  kadmel_dispatch(build_sip_filter(5, str("subnot=true")));
  EXPECT_TRUE(srv_domain_sip_filters[5].subnot);
  EXPECT_FALSE(srv_domain_sip_filters[5].regs) << "replaced, not merged";
  kadmel_dispatch(build_sip_filter(6, str("regs=true")));
  kadmel_dispatch(build_sip_filter(5, str()));
  EXPECT_EQ(srv_domain_sip_filters.count(5), 0u);
  EXPECT_EQ(srv_domain_sip_filters.count(6), 1u);
}

TEST_F(ConfigurationHandlers, SipFilterParsesGarbageWithoutCrashing) {
  std::mt19937 random(3);
  for (int round = 0; round < 2000; round++) {
    std::string text(random() % 48, '\0');
    for (char& b : text) b = "regs=true watchlist%:.0123456789abcdef+&[]"[random() % 42];
    sip_log_filter f = parse_sip_log_filter(from_std(text));
    for (const str& a : f.watch) EXPECT_TRUE(a.length() == 4 || a.length() == 16);
  }
}

TEST_F(ConfigurationHandlers, ListenerLinks) {
  struct row {
    const char* name;
    str message;
    int32_t leg;
    std::set<int32_t> listeners;
  } const cases[] = {
      {"add by port index", build_set_listener(str("5"), str("7"), str()), 5, {7}},
      {"add by Call-ID", build_set_listener(str("leg@pbx"), str("8"), str()), 3, {8}},
      {"add and remove the same: absent", build_set_listener(str("5"), str("9"), str("9")), 5, {}},
      {"out of range and not numbers are ignored",
       soap_tlv(68, soap_tlv(19, str("5")) + soap_tlv(2, str("1024")) + soap_tlv(2, str("x")) +
                        soap_tlv(2, str("-1")) + soap_tlv(2, str("12")) + soap_tlv(2, str("4294967308"))),
       5, {12}},
      {"several adds and removes", soap_tlv(68, soap_tlv(19, str("0")) + soap_tlv(2, str("10")) +
                                                    soap_tlv(2, str("2")) + soap_tlv(2, str("10")) +
                                                    soap_tlv(139, str("2"))),
       0, {10}},
      {"a free leg changes nothing", build_set_listener(str("6"), str("7"), str()), 6, {}},
      {"unknown Call-ID changes nothing", build_set_listener(str("x@pbx"), str("7"), str()), 6, {}},
  };
  for (const row& c : cases) {
    SCOPED_TRACE(c.name);
    call_port_at(c.leg)->listeners.clear();
    kadmel_dispatch(c.message);
    EXPECT_EQ(call_port_at(c.leg)->listeners, c.listeners);
  }
  // Removing a listener that is not there does nothing.
  call_port_at(5)->listeners = {1, 2};
  kadmel_dispatch(build_set_listener(str("5"), str(), str("3")));
  EXPECT_EQ(call_port_at(5)->listeners, (std::set<int32_t>{1, 2}));
}

TEST_F(ConfigurationHandlers, ConnectionOfALeg) {
  struct row {
    const char* name;
    str message;
    int32_t leg;
    const char* connection;
  } const cases[] = {
      {"leg in use", build_update_socket(str("5"), str("tcp:12")), 5, "tcp:12"},
      {"last slot", build_update_socket(str("1023"), str("tls:1")), 1023, "tls:1"},
      {"a free slot is set all the same", build_update_socket(str("6"), str("tcp:2")), 6, "tcp:2"},
      {"1024 sets nothing", build_update_socket(str("1024"), str("tcp:3")), 1023, "tls:1"},
      {"a Call-ID is not looked up", build_update_socket(str("leg@pbx"), str("tcp:4")), 3, ""},
      {"missing call id", soap_tlv(84, soap_tlv(132, str("tcp:5"))), 0, ""},
      {"wrapping number", build_update_socket(str("4294967301"), str("tcp:6")), 5, "tcp:12"},
  };
  for (const row& c : cases) {
    SCOPED_TRACE(c.name);
    kadmel_dispatch(c.message);
    EXPECT_EQ(to_std(call_port_at(c.leg)->connection_key), c.connection);
  }
}

}  // namespace
