// Trunk identification: the connection and line rules, the scored
// candidates over all trunks (spoofed line values and foreign sources
// among them) and the network test.
#include "server/trunks/find_trunk.h"

#include <functional>

#include "tests/server/trunks/trunk_fixture.h"

namespace trunk_test {
namespace {

class FindTrunk : public trunk_fixture {};

struct request_spec {
  const char* ruri = "sip:4930555@pbx.example.com";
  const char* from = "<sip:caller@elsewhere.example>";
  const char* to = "<sip:4930555@pbx.example.com>";
  const char* source = "192.0.2.10";
  int port = 5060;
  const char* transport = "udp";
  const char* connection_trunk = "";
};

sip_message request_of(const request_spec& r) {
  sip_message m;
  m.is_request = true;
  m.method = str("INVITE");
  m.request_uri = uri(str(r.ruri));
  m.from = name_addr(str(r.from));
  m.to = name_addr(str(r.to));
  m.source = at(r.source, r.port);
  transport_type::parse(m.transport, str(r.transport));
  m.trunk_key = str(r.connection_trunk);
  return m;
}

// Carrier A: known by its trusted address 192.0.2.10:5060 (its registrar).
trunk& carrier_a() {
  trunk& t = trunk_table_find_or_add(str("1"));
  t.name = str("A");
  t.reg_account = str("acc-a");
  t.reg_registrar = str("sip.a.example");
  t.trusted = {str("udp:192.0.2.10:5060")};
  t.alias_names = {str("+4930555")};
  t.domain_names = {str("pbx.example.com")};
  t.set_line(str("a1b2c3d4"));
  return t;
}

// Carrier B: calls in from the network 198.51.100.0/24 of its aadr.
trunk& carrier_b() {
  trunk& t = trunk_table_find_or_add(str("2"));
  t.name = str("B");
  t.aadr = str("198.51.100.0/24");
  t.inbound = {str("198.51.100.0/24"), str("203.0.113.9:5070")};
  t.set_line(str("e5f6a7b8"));
  return t;
}

TEST_F(FindTrunk, CandidateTable) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    request_spec request;
    bool no_domain_only;
    const char* expected;
  } cases[] = {
      {"empty table", [] {}, {}, false, ""},
      {"connection names the trunk, even a disabled one",
       [] { carrier_a().dis = true; }, {.source = "10.9.9.9", .connection_trunk = "1"}, false, "1"},
      {"connection of a trunk that is gone: the other rules run",
       [] { carrier_a(); }, {.connection_trunk = "77"}, false, "1"},
      {"line of the trunk from its own address", [] { carrier_a(); },
       {.ruri = "sip:acc-a@192.0.2.1;line=a1b2c3d4"}, false, "1"},
      {"spoofed line from a foreign source", [] { carrier_a(); },
       {.ruri = "sip:acc-a@192.0.2.1;line=a1b2c3d4", .source = "203.0.113.66"}, false, ""},
      {"spoofed line of another trunk is not taken from the sender's own trunk",
       [] { carrier_a(); carrier_b(); },
       {.ruri = "sip:x@192.0.2.1;line=e5f6a7b8"}, false, ""},
      {"line over the learned flow",
       [] {
         trunk& t = carrier_a();
         t.trusted.clear();
         transport_type::parse(t.flow_transport, str("udp"));
         t.flow_address = at("192.0.2.44", 5060);
       },
       {.ruri = "sip:acc-a@192.0.2.1;line=a1b2c3d4", .source = "192.0.2.44"}, false, "1"},
      {"line of a disabled trunk", [] { carrier_a().dis = true; },
       {.ruri = "sip:acc-a@192.0.2.1;line=a1b2c3d4"}, false, ""},
      {"unknown line: no trunk, the address is not tried", [] { carrier_a(); },
       {.ruri = "sip:acc-a@192.0.2.1;line=00000000"}, false, ""},
      {"foreign source, only the domain matches: never for the reception filter", [] { carrier_a(); },
       {.source = "203.0.113.66"}, true, ""},
      {"foreign source, only the domain matches: routing takes it", [] { carrier_a(); },
       {.source = "203.0.113.66"}, false, "1"},
      {"localhost domain does not take every foreign source",
       [] { carrier_a().domain_names = {str("localhost")}; },
       {.ruri = "sip:1@somewhere.example", .source = "203.0.113.66"}, false, ""},
      {"empty domain does not take every foreign source",
       [] { carrier_a().domain_names = {}; },
       {.ruri = "sip:1@", .source = "203.0.113.66"}, false, ""},
      {"domain with an outbound proxy is never enough",
       [] { carrier_a().outbound_proxy = str("sip:proxy.a.example"); },
       {.source = "203.0.113.66"}, false, ""},
      {"trusted address, other port", [] { carrier_a(); }, {.port = 5999}, false, "1"},
      {"trusted address over another transport", [] { carrier_a().domain_names.clear(); }, {.transport = "tcp"},
       false, ""},
      {"a longer address is not the trusted one", [] { carrier_a().domain_names.clear(); },
       {.source = "192.0.2.100"}, false, ""},
      {"inbound network", [] { carrier_b(); }, {.source = "198.51.100.77"}, false, "2"},
      {"outside the inbound network", [] { carrier_b(); }, {.source = "198.51.101.77"}, false, ""},
      {"inbound address and port", [] { carrier_b(); }, {.source = "203.0.113.9", .port = 5070}, false, "2"},
      {"inbound address, other port", [] { carrier_b(); }, {.source = "203.0.113.9", .port = 5071}, false, ""},
      {"outbound-only trunk is never scored", [] { carrier_a().dir = str("o"); }, {}, false, ""},
      {"IP and user beats IP and port",
       [] {
         trunk& b = carrier_b();
         b.inbound.insert(str("192.0.2.10:5060"));
         trunk& a = carrier_a();
         a.alias_names.clear();
         a.trusted = {str("udp:192.0.2.10:0")};
         b.reg_account = str("4930555");
       },
       {}, false, "2"},
      {"IP and DID beats everything",
       [] {
         carrier_a();
         trunk& b = carrier_b();
         b.inbound.insert(str("192.0.2.10"));
         b.reg_account = str("4930555");
       },
       {.ruri = "sip:+4930555@pbx.example.com"}, false, "1"},
      {"ties: the last id in text order wins ('9' after '10')",
       [] {
         for (const char* id : {"9", "10"}) {
           trunk& t = trunk_table_find_or_add(str(id));
           t.trusted = {str("udp:192.0.2.10:5060")};
         }
       },
       {}, false, "9"},
      {"DID pieces: any piece that finds its prefix",
       [] {
         trunk& a = carrier_a();
         a.alias_names.clear();
         a.dial_extension = str("!4930([0-9]+)$!\\1!t !^777([0-9]+)$!\\1!t");
         a.domain_names.clear();
         trunk& b = carrier_b();
         b.inbound.insert(str("192.0.2.10"));
         b.reg_account = str("4930555");  // IP and user, below IP and DID
       },
       {}, false, "1"},
      {"DID pieces: none finds its prefix",
       [] {
         trunk& a = carrier_a();
         a.alias_names.clear();
         a.domain_names.clear();
         a.dial_extension = str("!4931([0-9]+)$!\\1!t");
         trunk& b = carrier_b();
         b.inbound.insert(str("192.0.2.10"));
         b.reg_account = str("4930555");  // IP and user: wins when A's DID fails
       },
       {}, false, "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    c.setup();
    EXPECT_EQ(text(find_trunk(request_of(c.request), c.no_domain_only)), c.expected);
  }
}

TEST(AddressInNetworkSet, Table) {
  struct Case {
    const char* entry;
    const char* address;
    bool inside;
  } cases[] = {
      {"192.0.2.0/24", "192.0.2.77", true},
      {"192.0.2.0/24", "192.0.3.77", false},
      {" 192.0.2.0 / 24 ", "192.0.2.1", true},
      {"192.0.2.0/33", "192.0.2.77", false},
      {"192.0.2.0/x", "192.0.2.77", false},
      {"192.0.2.0/-1", "192.0.2.77", false},
      {"192.0.2.0", "192.0.2.0", false},
      {"192.0.2.0/24/8", "192.0.2.1", false},
      {"/24", "192.0.2.1", false},
      {"host.example/24", "192.0.2.1", false},
      {"0.0.0.0/0", "203.0.113.1", true},
      {"192.0.2.128/25", "192.0.2.127", false},
      {"192.0.2.128/25", "192.0.2.129", true},
      {"2001:db8::/32", "2001:db8:1::5", true},
      {"2001:db8::/32", "2001:db9::5", false},
      {"2001:db8::/32", "192.0.2.1", false},
      {"192.0.2.0/24", "2001:db8::1", false},
      {"2001:db8::1/129", "2001:db8::1", false},
      {"", "192.0.2.1", false},
      {"/", "192.0.2.1", false},
      {"\xff\xfe/12", "192.0.2.1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.entry) + " " + c.address);
    EXPECT_EQ(address_in_network_set({str(c.entry)}, parse_ip_adr(str(c.address))), c.inside);
  }
}

TEST_F(FindTrunk, GarbageRequestsNeverCrash) {
  carrier_a();
  carrier_b().dial_extension = str("!!! ! !a!b !([0-9]+)$!!");
  const char* ruris[] = {"", "sip:", "sip:;line=", "sip:@;line=%00", "tel:+49;line=a1b2c3d4", "sip:[::1]:x", "x"};
  for (const char* ruri : ruris) {
    request_spec r;
    r.ruri = ruri;
    r.source = "";
    sip_message m = request_of(r);
    m.source = ip_endpoint(str("\x01\x02", 2), -5);
    find_trunk(m, false);
    find_trunk(m, true);
  }
  SUCCEED();
}

}  // namespace
}  // namespace trunk_test
