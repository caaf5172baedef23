// The registrar against a real SIP peer: sipp registers with digest
// authentication over UDP on loopback, while the test plays the control
// side around the server half: it posts each datagram down (kind 38),
// charges REGISTERs from unlisted peers as the SIP intake does, answers the
// policy (33 -> 76) and registration (43 -> 45) messages, and puts every
// kind 58 on the wire as the transmitter would.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/hooks.h"
#include "bus/post_registration.h"
#include "bus/setting_numbers.h"
#include "bus/post_sip.h"
#include "bus/sip_packet_render.h"
#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "foundation/clock.h"
#include "foundation/run_mutexes.h"
#include "server/access_list.h"
#include "server/blacklist.h"
#include "server/control_settings.h"
#include "server/registrar/reg_instance.h"
#include "server/sip/sip_message.h"
#include "tests/support/server_settings.h"
#include "tests/support/sipp_peer.h"

namespace {

std::string s(const str& v) { return std::string(v.data(), v.length()); }

std::vector<str> up_queue;

const char* const register_head =
    "REGISTER sip:[remote_ip]:[remote_port] SIP/2.0\n"
    "Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch];rport\n"
    "From: <sip:[service]@[remote_ip]>;tag=[call_number]\n"
    "To: <sip:[service]@[remote_ip]>\n"
    "Call-ID: [call_id]\n";
const char* const register_tail =
    "Contact: <sip:[service]@[local_ip]:[local_port]>\n"
    "Expires: 3600\n"
    "Max-Forwards: 70\n"
    "User-Agent: sipp\n"
    "Content-Length: 0\n\n";

std::string scenario(const char* final_response) {
  return std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n<scenario name=\"register\">\n") +
         "<send retrans=\"4000\"><![CDATA[\n" + register_head + "CSeq: 1 REGISTER\n" + register_tail +
         "]]></send>\n<recv response=\"401\" auth=\"true\"/>\n" + "<send retrans=\"4000\"><![CDATA[\n" +
         register_head + "CSeq: 2 REGISTER\n[authentication]\n" + register_tail + "]]></send>\n<recv response=\"" +
         final_response + "\"/>\n</scenario>\n";
}

class RegistrarSipp : public ::testing::Test {
 protected:
  int fd = -1;
  int port = 0;
  std::vector<sip_message> answers;  // every packet the server sent
  int32_t granted = 1800;

  void SetUp() override {
    install_hooks();
    for (auto [index, value] : {std::pair{reg_reg_grace, "15"}, std::pair{reg_nat_udp, "30"},
                                std::pair{reg_nat_tcp2, "60"}, std::pair{reg_sub_expires, "3600"},
                                std::pair{reg_register_via_count, "true"}})
      set_server_setting(index, str(value));
    up_queue.clear();
    out_post_observer = [](const str& m) { up_queue.push_back(m); };
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
  }
  void TearDown() override {
    out_post_observer = nullptr;
    if (fd >= 0) close(fd);
    srv_run_mutex.lock("RegistrarSipp", 3);
    reg_ins.clear();
    ipadr2regs.clear();
    srv_run_mutex.unlock("RegistrarSipp", 4);
    blacklist_clear();
    access_lists_clear();
    read_listener_setting = saved_reader;
  }
  str (*saved_reader)(int) = read_listener_setting;

  // The control side's answers to what the server posted up, and the
  // packets it hands to the socket, until nothing is left to do.
  void play_control_side(const sockaddr_in& peer) {
    while (!up_queue.empty()) {
      std::vector<str> batch;
      batch.swap(up_queue);
      for (const str& message : batch) {
        str rest = message, payload;
        int32_t kind = 0;
        if (!soap_next_tlv(rest, kind, payload)) continue;
        std::map<int32_t, str> f;
        int32_t tag = 0;
        str value;
        while (soap_next_tlv(payload, tag, value)) f[tag] = value;
        if (kind == 33) {
          register_policy_request record{f[19], f[57], f[144], f[145], f[132]};
          post_register_policy_set(true, 1, record, str(), str("pbx.example.com"), {{str("100"), str("secret")}},
                                   false);
        } else if (kind == 43) {
          registration_request_data record;
          record.call_id = f[19];
          post_register_response(record, f[36].to_unsigned(), 200, str("OK"), granted);
        } else if (kind == 58) {
          sip_render_values values{str("127.0.0.1"), str("udp"), str::str_int(port), str(), str("127.0.0.1"),
                                   str("IP4")};
          const str text = render_sip_packet(f[73], values, 0);
          answers.emplace_back(text);
          sendto(fd, text.data(), text.length(), 0, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
        }
      }
      srv_run_mutex.lock("RegistrarSipp", 1);
      kadmel_soap();
      srv_run_mutex.unlock("RegistrarSipp", 2);
    }
  }

  // Runs sipp with the scenario until it ends (at most 30 s); its exit code.
  int run_sipp(const std::string& scenario_text, const char* password, int calls) {
    sipp_peer::sipp_run sipp("registrar_sipp");
    const std::string target = "127.0.0.1:" + std::to_string(port);
    if (!sipp.start(scenario_text, {"-p", std::to_string(sipp_peer::free_port()), "-s", "100", "-au", "100", "-ap",
                                    password, "-m", std::to_string(calls), "-r", "20", "-t", "u1", target},
                    20))
      return -1;
    while (sipp.running()) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buffer[65536];
      sockaddr_in peer{};
      socklen_t n = sizeof peer;
      const ssize_t got = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&peer), &n);
      if (got <= 0) continue;
      const ip_endpoint source(str(&peer.sin_addr, 4), ntohs(peer.sin_port));
      const ip_endpoint local(str("\x7f\x00\x00\x01", 4), port);
      const str packet(buffer, static_cast<int32_t>(got));
      // The SIP intake charges every REGISTER of a peer on no list (here
      // after it was handled, so that the last one still gets its answer).
      const bool charge = access_check(source, 1) == 0 && s(packet).rfind("REGISTER ", 0) == 0;
      post_sip_input(str("udp:1"), packet, source, local, str("udp"), str());
      srv_run_mutex.lock("RegistrarSipp", 1);
      kadmel_soap();
      srv_run_mutex.unlock("RegistrarSipp", 2);
      if (charge) authentication_failed(now_ns(), source, 16, 1, str("SIP"), packet);
      play_control_side(peer);
    }
    if (!sipp.passed()) ADD_FAILURE() << sipp.report();
    return sipp.exit_code();
  }
};

TEST_F(RegistrarSipp, DigestRegistrationIsGranted) {
  ASSERT_EQ(run_sipp(scenario("200"), "secret", 1), 0);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].status, 401);
  EXPECT_FALSE(answers[0].get_header(str("WWW-Authenticate"), str()).empty());
  sip_message& ok = answers[1];
  EXPECT_EQ(ok.status, 200);
  ASSERT_EQ(ok.contact.size(), 1u);
  const int32_t expires = ok.contact[0].get_parameter(str("expires")).to_int();
  EXPECT_GE(expires, granted - 2);
  EXPECT_LE(expires, granted + 2);
  EXPECT_EQ(s(ok.contact[0].get_uri().user_or_number()), "100");
  EXPECT_FALSE(ok.get_header(str("Date"), str()).empty());
}

// Wrong passwords are told apart from stale nonces, and every REGISTER of
// the peer counts towards its blacklisting.
TEST_F(RegistrarSipp, WrongPasswordsAreCharged) {
  // Blacklisted after 12 attempts' worth of charges within 10 minutes: the
  // two REGISTERs of each of the 6 calls.
  read_listener_setting = [](int index) {
    if (index == reg_blacklist_period) return str("600000");
    if (index == reg_blacklist_attempts) return str("12");
    if (index == reg_blacklist_expires) return str("600");
    return str();
  };
  const int calls = 6;
  ASSERT_EQ(run_sipp(scenario("401"), "wrong", calls), 0);
  int warnings = 0;
  for (sip_message& m : answers) {
    EXPECT_EQ(m.status, 401);
    if (s(m.get_header(str("Warning"), str())) == "399 pbx.example.com Password does not match") warnings++;
  }
  EXPECT_EQ(warnings, calls);
  // Every REGISTER was charged 16 sixteenths: the peer is blacklisted.
  const str loopback("\x7f\x00\x00\x01", 4);
  EXPECT_EQ(access_check(ip_endpoint(loopback, 5999), access_sip_udp), -1);
}

}  // namespace
