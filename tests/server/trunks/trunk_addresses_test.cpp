// Publishing a finished discovery: the access-list entries (kind 3), the
// status report (kind 80) and the REGISTER that follows.
#include "server/trunks/trunk_addresses.h"

#include "tests/server/trunks/trunk_fixture.h"

namespace trunk_test {
namespace {

class TrunkAddresses : public trunk_fixture {};

using entry = std::vector<std::string>;  // address text, bits, port, list

std::vector<entry> access_entries() {
  std::vector<entry> out;
  for (const soap_fields& m : ups) {
    if (m.kind != trunk_msg::kind_trusted_address) continue;
    const auto port = m.all(trunk_msg::tag_port);
    out.push_back({text(ip_adr_to_string(str(m.all(trunk_msg::tag_address)[0].c_str(),
                                             static_cast<int32_t>(m.all(trunk_msg::tag_address)[0].size())))),
                   m.all(trunk_msg::tag_prefix_bits)[0], port.empty() ? "0" : port[0],
                   m.all(trunk_msg::tag_access_list)[0]});
  }
  return out;
}

TEST_F(TrunkAddresses, TrustedOnly) {
  trunk& t = add("4");
  t.name = str("T");
  add_to_trusted(t.id, transport_type{1}, at("192.0.2.1", 5060));
  add_to_trusted(t.id, transport_type{3}, at("2001:db8::1", 5061));
  add_to_trusted(str("nobody"), transport_type{1}, at("192.0.2.9", 5060));
  transport_type::parse(t.flow_transport, str("udp"));
  finish_trusted_address(t.id);
  EXPECT_EQ(access_entries(), (std::vector<entry>{{"2001:db8::1", "144", "5061", "2"}, {"192.0.2.1", "48", "5060", "1"}}));
  auto status = ups_of(trunk_msg::kind_trunk_status);
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].all(trunk_msg::tag_address),
            (std::vector<std::string>{"tls:[2001:db8::1]:5061", "udp:192.0.2.1:5060"}));
  EXPECT_FALSE(transport_type::is_set(t.flow_transport));
  EXPECT_TRUE(sent.empty());  // no account: no REGISTER
}

TEST_F(TrunkAddresses, InboundTakesOverAndRegisters) {
  trunk& t = add("4");
  t.aadr = str("198.51.100.0/24 192.0.2.9");
  t.reg_account = str("acc");
  t.reg_registrar = str("192.0.2.1");
  t.type = str("register");
  t.ensure_dialog_ids();
  add_to_trusted(t.id, transport_type{1}, at("192.0.2.1", 5060));
  for (const char* text_entry : {"198.51.100.0/24", "192.0.2.9", "2001:db8::5", " /8", "host.example:5060"})
    add_to_inbound(t.id, str(text_entry));
  finish_trusted_address(t.id);
  EXPECT_EQ(access_entries(), (std::vector<entry>{{"192.0.2.9", "32", "0", "1"},
                                                  {"192.0.2.9", "32", "0", "2"},
                                                  {"198.51.100.0", "24", "0", "1"},
                                                  {"198.51.100.0", "24", "0", "2"},
                                                  {"2001:db8::5", "128", "0", "1"},
                                                  {"2001:db8::5", "128", "0", "2"},
                                                  {"192.0.2.1", "48", "5060", "1"}}));
  auto status = ups_of(trunk_msg::kind_trunk_status);
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].all(trunk_msg::tag_address).size(), 5u);  // the inbound set, unparsable ones too
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(text(sent[0].method), "REGISTER");
  // A second discovery with fewer addresses replaces the sets as a whole.
  t.send_register();
  add_to_inbound(t.id, str("192.0.2.9"));
  finish_trusted_address(t.id);
  EXPECT_EQ(t.inbound, std::set<str>{str("192.0.2.9")});
  EXPECT_TRUE(t.trusted.empty());
}

}  // namespace
}  // namespace trunk_test
