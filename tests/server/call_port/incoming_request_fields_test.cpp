#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "server/call_port/incoming_requests.h"
#include "server/sip/sip_message.h"

namespace {

std::string text(const str& s) { return std::string(s.data(), static_cast<size_t>(s.length())); }

sip_message request_with(const std::vector<std::pair<const char*, const char*>>& headers) {
  std::string packet = "INVITE sip:41@pbx.example.com SIP/2.0\r\n"
                       "Via: SIP/2.0/UDP 192.0.2.7:5060;branch=z9hG4bK1\r\n"
                       "From: <sip:40@pbx.example.com>;tag=1\r\nTo: <sip:41@pbx.example.com>\r\n"
                       "Call-ID: a@b\r\nCSeq: 1 INVITE\r\n";
  for (const auto& [name, value] : headers) packet += std::string(name) + ": " + value + "\r\n";
  packet += "Content-Length: 0\r\n\r\n";
  return sip_message(str(packet.c_str()));
}

TEST(incoming_request_fields, auto_answer_rules_in_order) {
  struct row {
    std::vector<std::pair<const char*, const char*>> headers;
    const char* word;
  } rows[] = {
      {{}, ""},
      {{{"Alert-Info", "<http://x/r.wav>;info=alert-autoanswer;delay=0"}}, "true"},
      {{{"Alert-Info", "<http://x/r.wav>;Info=Alert-AutoAnswer;DELAY=0"}}, "true"},
      {{{"Alert-Info", "<http://x/r.wav>;info=alert-autoanswer;delay=5"}}, ""},
      {{{"Alert-Info", "<http://x/r.wav>;info=alert-autoanswer"}}, ""},
      {{{"Alert-Info", "<http://x/r.wav>;info=alert-autoanswer;delay=5"}, {"Answer-Mode", "Auto;require"}}, "true"},
      {{{"Alert-Info", "<http://x/r.wav>;delay=0"}}, ""},
      {{{"Alert-Info", "<sip:x>;auto-answer=0"}}, "true"},
      {{{"Alert-Info", "<sip:x>;answer-after=0"}}, "true"},
      {{{"Alert-Info", "<sip:x>;answer-after=00"}}, "true"},
      {{{"Alert-Info", "<sip:x>;answer-after=1"}}, ""},
      {{{"Alert-Info", "<sip:x>;answer-after=zero"}}, ""},
      {{{"Alert-Info", "<sip:x>;answer-after="}}, ""},
      {{{"Alert-Info", "<http://a/1>, <http://b/2>;answer-after=0"}}, "true"},
      {{{"Alert-Info", "<http://a/1>"}, {"Alert-Info", "<http://b/2>;auto-answer=0"}}, "true"},
      {{{"Call-Info", "<sip:x>;answer-after=0"}}, "true"},
      {{{"Call-Info", "<sip:x>;auto-answer=0"}}, "true"},
      {{{"Call-Info", "<sip:x>;info=alert-autoanswer;delay=0"}}, ""},
      {{{"Call-Info", "<sip:x>;answer-after=3"}}, ""},
      {{{"Answer-Mode", "auto"}}, "true"},
      {{{"Answer-Mode", " Auto ;require"}}, "true"},
      {{{"Answer-Mode", "manual"}}, ""},
      {{{"Answer-Mode", "automatic"}}, ""},
      {{{"Alert-Info", ",,,"}, {"Call-Info", "<"}, {"Answer-Mode", ";"}}, ""},
  };
  for (const row& r : rows) {
    sip_message m = request_with(r.headers);
    SCOPED_TRACE(text(m.text));
    EXPECT_EQ(text(auto_answer_word(m)), r.word);
  }
}

TEST(incoming_request_fields, privacy_id_token) {
  struct row {
    const char* value;
    bool hidden;
  } rows[] = {
      {"id", true},          {"id;critical", true}, {"user", false},         {"user id", true},
      {"user;id", true},     {"user; id", true},    {"user,id", false},      {"none", false},
      {"identity", false},   {"ID", false},         {"", false},             {"  ;; ", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.value);
    sip_message m = request_with({{"Privacy", r.value}});
    EXPECT_EQ(privacy_requested(m), r.hidden);
  }
  EXPECT_FALSE(privacy_requested(request_with({})));
}

TEST(incoming_request_fields, called_address_prefers_p_called_party_id) {
  EXPECT_EQ(text(called_address(request_with({}))), "sip:41@pbx.example.com");
  EXPECT_EQ(text(called_address(request_with({{"P-Called-Party-ID", "\"Sales\" <sip:500@pbx.example.com>"}}))),
            "sip:500@pbx.example.com");
}

}  // namespace
