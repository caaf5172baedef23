// Our SIP parser beside libsofia-sip-ua's on the same messages: both must
// find the same method or status, Request-URI, Call-ID, CSeq, Via branches
// and body length. sofia-sip is linked into the tests only.
#include <gtest/gtest.h>
#include <sofia-sip/msg.h>
#include <sofia-sip/sip.h>
#include <sofia-sip/sip_header.h>
#include <sofia-sip/su_alloc.h>
#include <sofia-sip/url.h>

#include <string>
#include <vector>

#include "app/hooks.h"
#include "server/sip/sip_message.h"
#include "tests/server/sip/sip_sample_messages.h"

namespace {

class installed_hooks : public ::testing::Environment {
 public:
  void SetUp() override { install_hooks(); }
};
const auto* const hooks_environment = ::testing::AddGlobalTestEnvironment(new installed_hooks);

std::string s(const str& v) { return std::string(v.data(), v.length()); }

struct summary {
  bool is_request = false;
  std::string method;
  int status = 0;
  std::string request_uri_user;
  std::string request_uri_host;
  std::string call_id;
  uint32_t cseq = 0;
  std::string cseq_method;
  std::vector<std::string> branches;
  size_t body_length = 0;
};

std::string trim(std::string v) {
  const char* blank = " \t\r\n";
  size_t a = v.find_first_not_of(blank);
  if (a == std::string::npos) return "";
  size_t b = v.find_last_not_of(blank);
  return v.substr(a, b - a + 1);
}

std::string lower(std::string v) {
  for (char& c : v) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return v;
}

// The branch parameter of one Via value, blanks around "=" allowed.
std::string branch_of(const std::string& via) {
  size_t pos = 0;
  while ((pos = via.find(';', pos)) != std::string::npos) {
    pos++;
    size_t end = via.find(';', pos);
    std::string param = via.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    size_t eq = param.find('=');
    if (eq != std::string::npos && lower(trim(param.substr(0, eq))) == "branch") return trim(param.substr(eq + 1));
  }
  return "";
}

summary ours(const std::string& text) {
  sip_message m(str(text.data(), static_cast<int32_t>(text.size())));
  summary r;
  r.is_request = m.is_request;
  if (m.is_request) {
    r.method = s(m.method);
    m.request_uri.parse_if_needed();
    r.request_uri_user = s(m.request_uri.user);
    r.request_uri_host = s(m.request_uri.get_host());
  } else {
    r.status = m.status;
  }
  r.call_id = s(m.call_id);
  r.cseq = m.cseq;
  r.cseq_method = s(m.cseq_method);
  for (const str& v : m.via) r.branches.push_back(branch_of(s(v)));
  r.body_length = static_cast<size_t>(m.body.length());
  return r;
}

summary sofia(const std::string& text) {
  summary r;
  msg_t* msg = msg_make(sip_default_mclass(), 0, text.data(), static_cast<ssize_t>(text.size()));
  EXPECT_NE(msg, nullptr);
  if (!msg) return r;
  sip_t* sip = sip_object(msg);
  EXPECT_NE(sip, nullptr);
  if (sip) {
    if (sip->sip_request) {
      r.is_request = true;
      r.method = sip->sip_request->rq_method_name;
      const url_t* u = sip->sip_request->rq_url;
      su_home_t home[1] = {SU_HOME_INIT(home)};
      if (u->url_user) {
        char* user = su_strdup(home, u->url_user);
        url_unescape(user, user);
        r.request_uri_user = user;
      }
      if (u->url_host) r.request_uri_host = lower(u->url_host);
      su_home_deinit(home);
    }
    if (sip->sip_status) r.status = sip->sip_status->st_status;
    if (sip->sip_call_id) r.call_id = sip->sip_call_id->i_id;
    if (sip->sip_cseq) {
      r.cseq = sip->sip_cseq->cs_seq;
      r.cseq_method = sip->sip_cseq->cs_method_name;
    }
    for (sip_via_t* v = sip->sip_via; v; v = v->v_next) r.branches.push_back(v->v_branch ? v->v_branch : "");
    if (sip->sip_payload) r.body_length = sip->sip_payload->pl_len;
  }
  msg_destroy(msg);
  return r;
}

TEST(SofiaAgreement, SameFieldsOnEveryMessage) {
  for (const sip_samples::sample& sample : sip_samples::agreement_samples()) {
    SCOPED_TRACE(sample.name);
    summary a = ours(sample.text);
    summary b = sofia(sample.text);
    EXPECT_EQ(a.is_request, b.is_request);
    EXPECT_EQ(a.method, b.method);
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.request_uri_user, b.request_uri_user);
    EXPECT_EQ(a.request_uri_host, b.request_uri_host);
    EXPECT_EQ(a.call_id, b.call_id);
    EXPECT_EQ(a.cseq, b.cseq);
    EXPECT_EQ(a.cseq_method, b.cseq_method);
    EXPECT_EQ(a.branches, b.branches);
    EXPECT_EQ(a.body_length, b.body_length);
    EXPECT_FALSE(a.call_id.empty());
  }
}

// What one parser writes, the other reads back the same.
TEST(SofiaAgreement, OurWrittenMessagesReadBySofia) {
  for (const sip_samples::sample& sample : sip_samples::agreement_samples()) {
    SCOPED_TRACE(sample.name);
    sip_message m(str(sample.text.data(), static_cast<int32_t>(sample.text.size())));
    // The transmitter's view of the template: lines, then the length header and body.
    str packet = m.write(str("udp"));
    std::string text, length_name, body;
    std::string d = s(packet);
    for (size_t i = 0; i + 4 <= d.size();) {
      int tag = static_cast<unsigned char>(d[i]);
      size_t n = (static_cast<unsigned char>(d[i + 1]) << 16) | (static_cast<unsigned char>(d[i + 2]) << 8) |
                 static_cast<unsigned char>(d[i + 3]);
      std::string payload = d.substr(i + 4, n);
      if (tag == 54 || tag == 59 || tag == 61) text += payload;
      if (tag == 60) length_name = payload;
      if (tag == 15) body = payload;
      i += 4 + n;
    }
    text += length_name + ": " + std::to_string(body.size()) + "\r\n\r\n" + body;
    // The writer may renumber a session description, so the body is compared
    // as both parsers read the written packet.
    summary a = ours(text);
    summary b = sofia(text);
    EXPECT_EQ(a.call_id, ours(sample.text).call_id);
    EXPECT_EQ(a.method, b.method);
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.call_id, b.call_id);
    EXPECT_EQ(a.cseq, b.cseq);
    EXPECT_EQ(a.branches, b.branches);
    EXPECT_EQ(a.body_length, b.body_length);
  }
}

}  // namespace
