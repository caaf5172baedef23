// The control side's DNS intake: the answer of kind 24 crosses the loopback
// socket pair unchanged, and the datagram reaches the client its token
// names (by key, blanks and all; by number for IMAP), or nobody.
#include "server/dns/dns_intake.h"

#include <poll.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bus/soap_message.h"
#include "bus/soap_tags.h"
#include "integrations/dns_results_standin.h"
#include "mail/dns_results_standin.h"
#include "server/core/dns_requests.h"

namespace {

using strings = std::vector<std::string>;

std::string text(const str& s) { return std::string(s.data(), s.length()); }

std::vector<std::string>& calls() {
  static std::vector<std::string> list;
  return list;
}

bool found = true;  // what the test clients answer to "is it there"

bool email_hook(const str& key, const str& type, const str& name, const str& result) {
  calls().push_back("email [" + text(key) + "] " + text(type) + " " + text(name) + " " + text(result));
  return found;
}
bool imap_hook(int32_t number, const str& type, const str& result) {
  calls().push_back("imap " + std::to_string(number) + " " + text(type) + " " + text(result));
  return found;
}
bool web_hook(const str& key, const str& type, const str& name, const str& result) {
  calls().push_back("wc [" + text(key) + "] " + text(type) + " " + text(name) + " " + text(result));
  return found;
}
bool plain_hook(const str& key, const str& type, const str& name, const str& result) {
  calls().push_back("pc [" + text(key) + "] " + text(type) + " " + text(name) + " " + text(result));
  return found;
}

void observe(const char* client, const str& key, const str& type, const str& name, const str& result) {
  calls().push_back(std::string(client) + " [" + text(key) + "] " + text(type) + " " + text(name) + " " +
                    text(result));
}

str answer(const char* name, const char* result, const char* type, const char* token) {
  return soap_tlv(soap_tag_address, str(name)) + soap_tlv(soap_tag_dns_result, str(result)) +
         soap_tlv(soap_tag_record_type, str(type)) + soap_tlv(soap_tag_dns_client, str(token));
}

class DnsIntake : public ::testing::Test {
 protected:
  void SetUp() override {
    calls().clear();
    found = true;
    email_dns_result_hook = email_hook;
    imap_dns_result_hook = imap_hook;
    webclient_dns_result_hook = web_hook;
    plain_client_dns_result_hook = plain_hook;
  }
  void TearDown() override {
    email_dns_result_hook = nullptr;
    imap_dns_result_hook = nullptr;
    webclient_dns_result_hook = nullptr;
    plain_client_dns_result_hook = nullptr;
    mail_dns_result_observer = nullptr;
    web_dns_result_observer = nullptr;
    email_connections.clear();
    webclient_connections.clear();
    plain_client_connections.clear();
  }
};

TEST_F(DnsIntake, TokenNamesTheClient) {
  struct row {
    str datagram;
    strings calls;
  } rows[] = {
      {answer("smtp.test", "192.0.2.1", "a", "email smtp.test"), {"email [smtp.test] a smtp.test 192.0.2.1"}},
      {answer("w.test", "[2001:db8::1]", "aaaa", "wc key with blanks"),
       {"wc [key with blanks] aaaa w.test [2001:db8::1]"}},
      {answer("p.test", "", "a", "pc 12"), {"pc [12] a p.test "}},
      {answer("i.test", "192.0.2.2", "a", "imap 42"), {"imap 42 a 192.0.2.2"}},
      {answer("i.test", "192.0.2.2", "a", "imap x1"), {"imap 0 a 192.0.2.2"}},
      {answer("i.test", "192.0.2.2", "a", "imap"), {"imap 0 a 192.0.2.2"}},
      // a kind word that is none of the four
      {answer("x.test", "192.0.2.3", "a", "ftp 1"), {}},
      {answer("x.test", "192.0.2.3", "a", ""), {}},
      // fields in any order, a repeated one replacing the earlier, others skipped
      {soap_tlv(soap_tag_dns_client, str("wc k")) + soap_tlv(77, str("noise")) +
           soap_tlv(soap_tag_address, str("old")) + soap_tlv(soap_tag_address, str("n.test")),
       {"wc [k]  n.test "}},
      // the wake-up and less
      {str("X"), {}},
      {str(), {}},
      // a field cut short is read as far as it goes
      {str("\x0b\x00\x00\x40wc k", 8), {"wc [k]   "}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(text(r.datagram));
    calls().clear();
    dns_response_input(r.datagram);
    EXPECT_EQ(calls(), r.calls);
  }

  // Without installed clients nothing is called and nothing breaks.
  email_dns_result_hook = nullptr;
  webclient_dns_result_hook = nullptr;
  calls().clear();
  dns_response_input(answer("smtp.test", "192.0.2.1", "a", "email smtp.test"));
  dns_response_input(answer("w.test", "192.0.2.1", "a", "wc w"));
  EXPECT_TRUE(calls().empty());
}

TEST_F(DnsIntake, ClientsAreFoundByKeyOrDropped) {
  email_dns_result_hook = deliver_email_dns_result;
  imap_dns_result_hook = deliver_imap_dns_result;
  webclient_dns_result_hook = deliver_webclient_dns_result;
  plain_client_dns_result_hook = deliver_plain_client_dns_result;
  mail_dns_result_observer = observe;
  web_dns_result_observer = observe;
  email_connections[str("smtp.test")].adr = str("smtp.test");
  webclient_connections[str("api.test:443")].key = str("api.test:443");
  plain_client_connections[str("tunnel 1")].key = str("tunnel 1");

  dns_response_input(answer("smtp.test", "192.0.2.1", "a", "email smtp.test"));
  dns_response_input(answer("smtp.test", "192.0.2.1", "a", "email gone.test"));  // sent and closed
  dns_response_input(answer("api.test", "192.0.2.2", "a", "wc api.test:443"));
  dns_response_input(answer("api.test", "192.0.2.2", "a", "wc other:443"));
  dns_response_input(answer("t.test", "", "a", "pc tunnel 1"));
  dns_response_input(answer("i.test", "192.0.2.4", "a", "imap 5"));
  EXPECT_EQ(calls(), (strings{"email [smtp.test] a smtp.test 192.0.2.1", "wc [api.test:443] a api.test 192.0.2.2",
                              "pc [tunnel 1] a t.test ", "imap [5] a  192.0.2.4"}));
}

TEST_F(DnsIntake, AnswerCrossesTheSocketPairUnchanged) {
  open_loopback_sockets();
  ASSERT_TRUE(dns_loopback_in.is_open());
  ASSERT_TRUE(dns_loopback_out.is_open());
  str payload = answer("smtp.test", "192.0.2.1\r\n", "a", "email smtp.test");
  process_dns_result(payload);
  pollfd p{dns_loopback_in.fd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  str data;
  ip_endpoint from;
  ASSERT_TRUE(dns_loopback_in.receive(data, from));
  EXPECT_FALSE(from != dns_loopback_out.local_endpoint());
  EXPECT_EQ(text(data), text(payload));
  dns_response_input(data);
  EXPECT_EQ(calls(), strings{"email [smtp.test] a smtp.test 192.0.2.1\r\n"});
  dns_loopback_in.close();
  dns_loopback_out.close();
}

}  // namespace
