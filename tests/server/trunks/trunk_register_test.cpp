// The registration cycle: when a DISCOVER is built and what it asks the
// send path to resolve, and the REGISTER / OPTIONS a trunk sends.
#include "server/trunks/trunk_register.h"

#include <functional>

#include "tests/server/trunks/trunk_fixture.h"

namespace trunk_test {
namespace {

class TrunkRegister : public trunk_fixture {};

std::vector<std::string> header_names(const sip_message& m) {
  std::vector<std::string> out;
  for (const sip_header& h : m.headers) out.push_back(text(h.name));
  return out;
}

std::string header(const sip_message& m, const char* name) {
  return text(m.get_header(str(name), str()));
}

trunk& registering(const char* id) {
  trunk& t = trunk_table_find_or_add(str(id));
  t.name = str("Carrier");
  t.type = str("register");
  t.reg_account = str("4930123");
  t.reg_user = str("4930123");
  t.reg_pass = str("secret");
  t.reg_registrar = str("sip.carrier.example:5080");
  t.expires = str("3600");
  return t;
}

TEST_F(TrunkRegister, DiscoveryOnlyWhenThereIsSomethingToDiscover) {
  struct Case {
    const char* name;
    const char* registrar;
    const char* proxy;
    const char* aadr;
    bool discover;
    const char* lines;
  } cases[] = {
      {"no host at all: nothing to discover, straight to the REGISTER", "", "", "", false, ""},
      // Requests from the carrier are known by the registrar's address, so
      // it is discovered also when no outbound proxy stands in front of it.
      {"registrar alone", "sip.carrier.example:5080", "", "", true, ""},
      {"three entries, one only a tab", "sip.carrier.example:5080", "", "192.0.2.7 \t 198.51.100.0/24", true,
       "discover 192.0.2.7\r\ndiscover 198.51.100.0/24\r\n"},
      {"outbound proxy alone", "", "sip:proxy.example;lr", "", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    trunk& t = registering("5");
    t.reg_registrar = str(c.registrar);
    t.outbound_proxy = str(c.proxy);
    t.aadr = str(c.aadr);
    t.send_register();
    ASSERT_EQ(sent.size(), 1u);
    const sip_message& m = sent[0];
    EXPECT_EQ(text(m.call_id), text(t.call_id));
    if (c.discover) {
      EXPECT_EQ(text(m.method), "DISCOVER");
      EXPECT_EQ(t.reg_state, 3);
      EXPECT_EQ(text(m.resolve_preset), c.lines);
      EXPECT_EQ(text(m.outbound_proxy), c.proxy);
      EXPECT_EQ(text(m.trunk_key), "5");
      uri target = m.request_uri;
      if (*c.registrar) EXPECT_EQ(text(target.to_string()), std::string("sip:") + c.registrar);
    } else {
      EXPECT_EQ(text(m.method), "REGISTER");
      EXPECT_EQ(t.reg_state, 5);
    }
  }
}

TEST_F(TrunkRegister, DialogIdentifiersAreMadeOnceAndIndexed) {
  trunk& t = registering("7");
  t.send_register();
  const str call_id = t.call_id, tag = t.from_tag, line = t.line;
  EXPECT_EQ(call_id.length(), 12);
  EXPECT_EQ(line.length(), 8);
  EXPECT_EQ(text(trunk_callids.at(call_id)), "7");
  EXPECT_EQ(text(trunk_lines.at(line)), "7");
  EXPECT_EQ(known_callids.count(call_id + str(" ") + tag), 1u);
  t.send_register();
  EXPECT_EQ(t.call_id, call_id);
  EXPECT_EQ(t.from_tag, tag);
  EXPECT_EQ(t.line, line);
  // The line is a secret, not something an outsider can work out from the id.
  trunk& u = registering("8");
  u.send_register();
  EXPECT_NE(u.line, line);
}

TEST_F(TrunkRegister, RegisterTable) {
  struct Case {
    const char* name;
    std::function<void(trunk&)> change;
    std::function<void(const sip_message&)> check;
  } cases[] = {
      {"plain REGISTER",
       [](trunk&) {},
       [](const sip_message& m) {
         sip_message c = m;
         EXPECT_EQ(text(c.method), "REGISTER");
         EXPECT_EQ(text(c.request_uri.to_string()), "sip:sip.carrier.example:5080");
         EXPECT_EQ(text(c.from.get_uri().to_string()), "sip:4930123@sip.carrier.example:5080");
         EXPECT_FALSE(c.from.tag().empty());
         EXPECT_TRUE(c.to.tag().empty());
         EXPECT_EQ(text(c.expires), "3600");
         EXPECT_EQ(header(c, "Supported"), "outbound");
         EXPECT_EQ(header(c, "Allow"), "");
         ASSERT_EQ(c.contact.size(), 1u);
         EXPECT_EQ(text(c.contact[0].get_uri().to_string()),
                   "sip:4930123@{x-pre-adr}:{x-pre-port};transport={x-pre-trans};line=" +
                       text(trunk_table.begin()->second.line));
         ASSERT_EQ(c.credentials.size(), 1u);
         EXPECT_EQ(text(c.credentials[0].password), "secret");
         EXPECT_TRUE(c.route.empty());
         EXPECT_TRUE(c.resolve_preset.empty());
       }},
      {"OPTIONS carries Allow and Accept, no Supported",
       [](trunk& t) { t.type = str("options"); },
       [](const sip_message& m) {
         EXPECT_EQ(text(m.method), "OPTIONS");
         EXPECT_EQ(header(m, "Supported"), "");
         EXPECT_EQ(header(m, "Allow"), options_allow);
         EXPECT_EQ(header(m, "Accept"), options_accept);
         EXPECT_EQ(m.contact.size(), 1u);
         EXPECT_EQ(text(m.expires), "3600");
       }},
      {"other headers: replace, remove, add before the rest",
       [](trunk& t) { t.other_headers = str("Expires: 120\nUser-Agent:\nX-Carrier: a:b\nno colon\n:first\n"); },
       [](const sip_message& m) {
         EXPECT_EQ(text(m.expires), "120");
         EXPECT_EQ(header(m, "User-Agent"), "");
         EXPECT_EQ(header(m, "X-Carrier"), "a:b");
         EXPECT_EQ(header_names(m).front(), "X-Carrier");
       }},
      {"user with a domain: the account is the Contact user",
       [](trunk& t) { t.reg_user = str("auth@carrier"); },
       [](const sip_message& m) {
         sip_message c = m;
         EXPECT_EQ(text(c.contact[0].get_uri().user), "4930123");
         EXPECT_EQ(text(c.credentials[0].user), "auth@carrier");
       }},
      {"user without a domain is the Contact user",
       [](trunk& t) { t.reg_user = str("auth"); },
       [](const sip_message& m) {
         sip_message c = m;
         EXPECT_EQ(text(c.contact[0].get_uri().user), "auth");
       }},
      {"learned IPv6 public address in brackets",
       [](trunk& t) { t.public_address = at("2001:db8::7", 5062); },
       [](const sip_message& m) {
         sip_message c = m;
         EXPECT_EQ(text(c.contact[0].get_uri().host), "[2001:db8::7]");
         EXPECT_EQ(text(c.contact[0].get_uri().port), "5062");
       }},
      {"loose-routing proxy becomes a Route",
       [](trunk& t) { t.outbound_proxy = str("sip:proxy.example;lr"); },
       [](const sip_message& m) {
         ASSERT_EQ(m.route.size(), 1u);
         name_addr r = m.route[0];
         EXPECT_EQ(text(r.get_uri().to_string()), "sip:proxy.example;lr");
         EXPECT_EQ(text(m.outbound_proxy), "sip:proxy.example;lr");
       }},
      {"proxy without lr is only the next hop",
       [](trunk& t) { t.outbound_proxy = str("sip:proxy.example"); },
       [](const sip_message& m) {
         EXPECT_TRUE(m.route.empty());
         EXPECT_EQ(text(m.outbound_proxy), "sip:proxy.example");
       }},
      {"learned TLS flow is used without resolving",
       [](trunk& t) {
         transport_type::parse(t.flow_transport, str("tls"));
         t.flow_address = at("192.0.2.10", 5061);
       },
       [](const sip_message& m) { EXPECT_EQ(text(m.resolve_preset), "tls 192.0.2.10 5061"); }},
      {"firewall option adds its Proxy-Require",
       [](trunk& t) {
         t.firewall_require = true;
         t.require = str("x-own");
       },
       [](const sip_message& m) {
         EXPECT_EQ(m.get_header_list(str("Proxy-Require"), str(), false, ',').size(), 2u);
       }},
      // The Contact as written carries the instance URN once, in one pair
      // of quotes.
      {"instance id unless switched off",
       [](trunk& t) { t.uuid = str("0f1e2d3c"); },
       [](const sip_message& m) {
         sip_message c = m;
         EXPECT_EQ(text(c.contact[0].get_parameter(str("+sip.instance"))), "<urn:uuid:0f1e2d3c>");
         EXPECT_TRUE(text(c.contact[0].to_string()).ends_with(";+sip.instance=\"<urn:uuid:0f1e2d3c>\""))
             << text(c.contact[0].to_string());
       }},
      // A trunk row keeps its uuid as a whole URN: the prefix is not doubled.
      {"instance id that is already a URN",
       [](trunk& t) { t.uuid = str("urn:uuid:4c9f1a2b-0d3e-4f5a-8b6c-7d8e9f0a1b2c"); },
       [](const sip_message& m) {
         sip_message c = m;
         EXPECT_TRUE(text(c.contact[0].to_string())
                         .ends_with(";+sip.instance=\"<urn:uuid:4c9f1a2b-0d3e-4f5a-8b6c-7d8e9f0a1b2c>\""))
             << text(c.contact[0].to_string());
       }},
      {"full Contact given",
       [](trunk& t) { t.contact_hdr = str("<sip:fixed@192.0.2.99>"); },
       [](const sip_message& m) {
         sip_message c = m;
         EXPECT_EQ(text(c.contact[0].get_uri().to_string()), "sip:fixed@192.0.2.99");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    trunk& t = registering("5");
    c.change(t);
    t.ensure_dialog_ids();
    t.send_register_request();
    ASSERT_EQ(sent.size(), 1u);
    c.check(sent[0]);
    EXPECT_EQ(t.reg_state, 5);
    EXPECT_EQ(text(t.request.method), text(sent[0].method));
  }
}

TEST_F(TrunkRegister, DisabledTrunkSendsNothing) {
  trunk& t = registering("5");
  t.dis = true;
  t.register_if_enabled();
  EXPECT_TRUE(t.call_id.empty());  // no dialog until it is enabled
  t.send_register_request();
  EXPECT_TRUE(sent.empty());
  // Without an account the discovery still runs while disabled.
  t.reg_account = str();
  t.aadr = str("192.0.2.7");
  t.send_register();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(text(sent[0].method), "DISCOVER");
}

TEST_F(TrunkRegister, StoredChallengeIsAnsweredAhead) {
  trunk& t = registering("5");
  t.ensure_dialog_ids();
  t.answer.auth_header_name = str("Authorization");
  t.send_register_request();
  EXPECT_EQ(header(sent[0], "Authorization"), "");  // no qop: no answer ahead
  t.answer.qop = str("auth");
  t.answer.nc = 3;
  t.answer.realm = str("carrier");
  t.answer.nonce = str("n1");
  t.answer.username = str("4930123");
  t.answer.password = str("secret");
  t.send_register_request();
  const std::string value = header(sent[1], "Authorization");
  EXPECT_NE(value.find("nc=00000004"), std::string::npos) << value;
  EXPECT_EQ(value.find("secret"), std::string::npos);
}

}  // namespace
}  // namespace trunk_test
