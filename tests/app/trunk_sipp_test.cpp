// Trunks end to end, both halves of the program for real: a trunk made as
// the trunk page makes it and handed to the server side registers with its
// carrier (sipp on 127.0.0.2, or kamailio as a second registrar), and calls
// go out over it and come in from it. Extensions are sipp on 127.0.0.1. The
// test drives the threads (socket, bus queues, timers) and owns the rows of
// the domain, the accounts, the trunk and its dial plan.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bus/post_trunk.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/log.h"
#include "foundation/mutex.h"
#include "pbx/trunks/trunk_record.h"
#include "pbx/trunks/trunk_setup.h"
#include "server/access_list.h"
#include "tests/app/call_sipp_world.h"
#include "tests/app/control_test_util.h"
#include "tests/support/call_ports.h"
#include "tests/support/lo_capture.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"
#include "tests/support/python_peer.h"
#include "tests/support/sipp_peer.h"
#include "tests/support/temp_dir.h"
#include "web/web_session_standin.h"

extern char** environ;

namespace {

using namespace control_test;

constexpr const char* domain_name = "pbx.test";
constexpr const char* caller_password = "Pw-100-secret";
constexpr const char* carrier_address = "127.0.0.2";
constexpr const char* trunk_account = "4930555000";
constexpr const char* trunk_password = "Carrier-Secret";
// The number of extension 101 at the carrier, bound to the trunk.
constexpr const char* did = "+4930555101";

using call_sipp::n;

std::string scenario(const char* name, const std::string& steps) {
  return std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n<scenario name=\"") + name + "\">\n" +
         steps + "</scenario>\n";
}

// A response of the carrier's to the request just received (its own To tag).
std::string carrier_answer(const std::string& status, const std::string& extra = "") {
  return "  <send>\n    <![CDATA[\nSIP/2.0 " + status +
         "\n[last_Via:]\n[last_From:]\n[last_To:];tag=[pid]carrier\n[last_Call-ID:]\n[last_CSeq:]\n" + extra +
         "Content-Length: 0\n\n    ]]>\n  </send>\n";
}

// The carrier receives a REGISTER whose digest answer it checks with the
// trunk's credentials; a wrong one ends the scenario as failed.
std::string verified_register(const std::string& label, const std::string& recv_attributes = "") {
  return "  <recv request=\"REGISTER\"" + recv_attributes + ">\n    <action>\n      <verifyauth assign_to=\"" + label +
         "\" username=\"" + trunk_account + "\" password=\"" + trunk_password +
         "\"/>\n    </action>\n  </recv>\n  <nop hide=\"true\" test=\"" + label + "\" next=\"" + label +
         "_ok\"/>\n  <recv request=\"BYE\" timeout=\"10\"/>\n  <label id=\"" + label + "_ok\"/>\n";
}

// The carrier as registrar: the first REGISTER (no answer to a challenge
// yet, line parameter and one whole instance URN in its Contact) gets a
// 401, the answer is checked and granted `expires` seconds. With
// `refresh_refused`, the refresh must come within that expiry; its answer
// is checked again and refused with a 403. A trunk that registered before
// (`fresh` false) answers its stored challenge ahead, which this carrier
// does not take: its nonce is a new one.
std::string carrier_registrar(int expires, bool refresh_refused, bool fresh = true) {
  const std::string e = std::to_string(expires);
  std::string s = R"(  <recv request="REGISTER">
    <action>
      <ereg regexp=";line=[0-9a-z]+[;>]" search_in="hdr" header="Contact:" check_it="true" assign_to="line"/>
      <ereg regexp="\+sip\.instance=&quot;&lt;urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}&gt;&quot;" search_in="hdr" header="Contact:" check_it="true" assign_to="instance"/>
)";
  if (fresh)
    s += R"(      <ereg regexp="Authorization" search_in="msg" check_it_inverse="true" assign_to="unasked"/>
)";
  s += std::string(R"(    </action>
  </recv>
  <Reference variables="line,instance)") + (fresh ? ",unasked" : "") + R"("/>
)";
  s += carrier_answer("401 Unauthorized",
                      "WWW-Authenticate: Digest realm=\"carrier.test\", nonce=\"[pid]n[call_number]\", qop=\"auth\", "
                      "algorithm=MD5\n");
  s += verified_register("first");
  s += carrier_answer("200 OK", "[last_Contact:];expires=" + e + "\nExpires: " + e + "\n");
  if (!refresh_refused) return s;
  s += verified_register("refresh", " timeout=\"" + std::to_string(expires * 1000) + "\"");
  s += carrier_answer("403 Forbidden");
  return s;
}

// The SDP of a party offering or answering one G.711 codec: u-law for
// the carrier and the extension that answers, A-law for the extension that
// calls (the codec of the audio it plays).
std::string sdp_of(const char* payload, const char* name) {
  return std::string(R"(v=0
o=sipp 1 1 IN IP[local_ip_type] [local_ip]
s=-
c=IN IP[media_ip_type] [media_ip]
t=0 0
m=audio [media_port] RTP/AVP )") +
         payload + "\na=rtpmap:" + payload + " " + name + "/8000\n";
}
const std::string sdp = sdp_of("0", "PCMU");
const std::string sdp_alaw = sdp_of("8", "PCMA");

// An answering party: rings, answers with SDP, takes the ACK and then the
// BYE. `check` holds ereg actions for the INVITE, which assign the
// comma-separated `variables`. With `challenge`, the first INVITE gets a
// 401 and the second must answer it with the trunk's credentials (sipp
// checks answers in Authorization only).
std::string answering(const char* name, const std::string& check, const std::string& variables,
                      bool challenge = false) {
  std::string challenged;
  if (challenge)
    challenged = carrier_answer("401 Unauthorized",
                                "WWW-Authenticate: Digest realm=\"carrier.test\", nonce=\"[pid]i[call_number]\", "
                                "qop=\"auth\", algorithm=MD5\n") +
                 "  <recv request=\"ACK\"/>\n  <recv request=\"INVITE\">\n    <action>\n      <verifyauth "
                 "assign_to=\"invite_auth\" username=\"" + trunk_account + "\" password=\"" + trunk_password +
                 "\"/>\n" + check + "    </action>\n  </recv>\n  <nop hide=\"true\" test=\"invite_auth\" "
                 "next=\"invite_ok\"/>\n  <recv request=\"BYE\" timeout=\"10\"/>\n  <label id=\"invite_ok\"/>\n";
  return scenario(name, R"(  <recv request="INVITE">
    <action>
)" + check + R"(    </action>
  </recv>
  <Reference variables=")" + variables + R"("/>
)" + challenged + R"(  <send>
    <![CDATA[
SIP/2.0 180 Ringing
[last_Via:]
[last_From:]
[last_To:];tag=[pid]answer[call_number]
[last_Call-ID:]
[last_CSeq:]
Contact: <sip:answer@[local_ip]:[local_port];transport=[transport]>
Content-Length: 0

    ]]>
  </send>
  <pause milliseconds="200"/>
  <send>
    <![CDATA[
SIP/2.0 200 OK
[last_Via:]
[last_From:]
[last_To:];tag=[pid]answer[call_number]
[last_Call-ID:]
[last_CSeq:]
Contact: <sip:answer@[local_ip]:[local_port];transport=[transport]>
Content-Type: application/sdp
Content-Length: [len]

)" + sdp + R"(    ]]>
  </send>
  <recv request="ACK"/>
  <recv request="BYE"/>
)" + sipp_peer::ok_to_last_request);
}

// Extension 100 calls `number` with digest, plays audio for 5.5 s and hangs up.
std::string extension_caller(const std::string& number) {
  return call_sipp::caller_challenged_invite("trunk call: extension", sdp_alaw, number) + R"(  <recv response="100" optional="true"/>
  <recv response="180" optional="true"/>
  <recv response="183" optional="true"/>
  <recv response="200" rtd="true"/>
  <send>
    <![CDATA[
ACK sip:)" + number + R"(@pbx.test SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
From: <sip:100@pbx.test>;tag=[call_number]
[last_To:]
Call-ID: [call_id]
CSeq: 2 ACK
Max-Forwards: 70
Content-Length: 0

    ]]>
  </send>
  <nop>
    <action>
      <exec play_pcap_audio="/usr/share/sip-tester/g711a.pcap"/>
    </action>
  </nop>
  <pause milliseconds="5500"/>
  <send retrans="4000">
    <![CDATA[
BYE sip:)" + number + R"(@pbx.test SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
From: <sip:100@pbx.test>;tag=[call_number]
[last_To:]
Call-ID: [call_id]
CSeq: 3 BYE
Max-Forwards: 70
Content-Length: 0

    ]]>
  </send>
  <recv response="200"/>
</scenario>
)";
}

// The carrier's INVITE to `number` at the system's socket. Its From names
// the carrier's host whatever address sends it.
std::string carrier_invite(const std::string& target) {
  return R"(  <send retrans="4000">
    <![CDATA[
INVITE )" + target + R"( SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
From: <sip:4930999888@127.0.0.2>;tag=[call_number]
To: <)" + target + R"(>
Call-ID: [call_id]
CSeq: 1 INVITE
Contact: <sip:4930999888@[local_ip]:[local_port];transport=[transport]>
Max-Forwards: 70
Content-Type: application/sdp
Content-Length: [len]

)" + sdp + R"(    ]]>
  </send>
  <recv response="100" optional="true"/>
)";
}

// A request of the carrier's call; the ACK of a refusal belongs to the
// INVITE's transaction (`same_branch`).
std::string carrier_request(const char* method, const std::string& target, const char* cseq,
                            bool same_branch = false) {
  return std::string("  <send>\n    <![CDATA[\n") + method + " " + target + " SIP/2.0\n" +
         (same_branch ? "[last_Via:]\n" : "Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]\n") +
         "From: <sip:4930999888@127.0.0.2>;tag=[call_number]\n[last_To:]\nCall-ID: [call_id]\nCSeq: " + cseq + " " +
         method + "\nMax-Forwards: 70\nContent-Length: 0\n\n    ]]>\n  </send>\n";
}

// The carrier calls `number`; the call is answered and the carrier hangs
// up after a second.
std::string carrier_caller(const std::string& number, int pbx_port) {
  const std::string target = "sip:" + number + "@127.0.0.1:" + std::to_string(pbx_port);
  return scenario("trunk call: carrier calls in", carrier_invite(target) + R"(  <recv response="180" optional="true"/>
  <recv response="183" optional="true"/>
  <recv response="200"/>
)" + carrier_request("ACK", "[next_url]", "1") + R"(  <pause milliseconds="1000"/>
)" + carrier_request("BYE", "[next_url]", "2") + R"(  <recv response="200"/>
)");
}

// The same INVITE sent from an address that is not the carrier's: refused
// with a 403, which the caller acknowledges.
std::string refused_caller(const std::string& number, int pbx_port) {
  const std::string target = "sip:" + number + "@127.0.0.1:" + std::to_string(pbx_port);
  return scenario("trunk call: stranger calls in", carrier_invite(target) + R"(  <recv response="403"/>
)" + carrier_request("ACK", target, "1", true));
}

// kamailio as registrar on its own: digest against a password written into
// its configuration, bindings kept in memory only, every saved binding
// written to its log.
std::string kamailio_config(int port, const std::string& module_path) {
  return "#!KAMAILIO\n"
         "debug=2\nlog_stderror=yes\nchildren=1\ndisable_tcp=yes\nauto_aliases=no\n"
         "listen=udp:" + std::string(carrier_address) + ":" + std::to_string(port) + "\n" +
         "mpath=\"" + module_path + "\"\n"
         "loadmodule \"tm.so\"\nloadmodule \"sl.so\"\nloadmodule \"pv.so\"\nloadmodule \"xlog.so\"\n"
         "loadmodule \"textops.so\"\nloadmodule \"auth.so\"\nloadmodule \"usrloc.so\"\nloadmodule \"registrar.so\"\n"
         "modparam(\"usrloc\", \"db_mode\", 0)\n"
         "request_route {\n"
         "  if (!is_method(\"REGISTER\")) { sl_send_reply(\"405\", \"Method Not Allowed\"); exit; }\n"
         "  if (!pv_auth_check(\"$fd\", \"" + trunk_password + "\", \"0\", \"1\")) {\n"
         "    xlog(\"L_ALERT\", \"TRUNK-CHALLENGED $fu\\n\");\n"
         "    auth_challenge(\"$fd\", \"1\");\n    exit;\n  }\n"
         "  if (!save(\"location\")) { sl_reply_error(); exit; }\n"
         "  xlog(\"L_ALERT\", \"TRUNK-BOUND $tu contact $ct\\n\");\n"
         "}\n";
}

std::string kamailio_module_path() {
  for (const char* p : {"/usr/lib/x86_64-linux-gnu/kamailio/modules", "/usr/lib/aarch64-linux-gnu/kamailio/modules",
                        "/usr/lib/kamailio/modules"})
    if (access((std::string(p) + "/registrar.so").c_str(), R_OK) == 0) return p;
  return "";
}

// One kamailio, in the foreground, logging to a file; stopped by its pid.
class kamailio_run {
 public:
  ~kamailio_run() { stop(); }

  bool start(const temp_dir& dir, const std::string& config) {
    const std::string cfg = dir.write("kamailio.cfg", config);
    log_ = dir.file("kamailio.log");
    std::vector<std::string> words{"kamailio", "-DD", "-E", "-f", cfg, "-Y", dir.path(), "-P",
                                   dir.file("kamailio.pid"), "-m", "64", "-M", "8"};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // Its own process group, so that stopping it reaches its children too.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    if (posix_spawnp(&pid_, "kamailio", &actions, &attributes, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid_ > 0;
  }

  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = 0;
      return false;
    }
    return true;
  }

  // SIGTERM to its group, SIGKILL after 3 s.
  void stop() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    const int64_t until = sipp_peer::monotonic_ms() + 3000;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) != pid_) {
      if (sipp_peer::monotonic_ms() > until) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      usleep(10000);
    }
    pid_ = 0;
  }

  std::string log() const {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  pid_t pid_ = 0;
  std::string log_;
};

class TrunkSipp : public ::testing::Test {
 protected:
  void SetUp() override {
    w.set_up("trunk_sipp_", domain_name, false);
    for (table* tb : trunk_tables()) {
      tb->set_persist(false);
      tb->clear();
    }
    caller = w.extension("100", caller_password);
    callee = w.extension("101", "Pw-101-secret");
    carrier_port = sipp_peer::free_port();
  }

  // The server's trunk goes with its row, and so do the addresses it made
  // known to the access lists.
  void TearDown() override {
    ctrl_run_mutex.lock("TrunkSipp", 5);
    if (trunk > 0) post_delete_trunk(str::str_int(trunk));
    ctrl_run_mutex.unlock("TrunkSipp", 6);
    w.tear_down();
    ctrl_run_mutex.lock("TrunkSipp", 9);
    for (table* tb : trunk_tables()) tb->clear();
    access_lists_clear();
    ctrl_run_mutex.unlock("TrunkSipp", 10);
  }

  static std::vector<table*> trunk_tables() { return {&trunks, &dial_plan, &dial_plan_entry, &colines}; }

  static int32_t row(table& tb, std::initializer_list<std::pair<const str*, std::string>> cells) {
    return call_sipp::world::row(tb, cells);
  }

  // The trunk as the trunk page creates it (its uuid, line secret and the
  // domain's default dial plan come with it), registering at the carrier's
  // port; then handed to the server side as start-up and every save do.
  void make_trunk(int registrar_port, const std::map<std::string, std::string>& extra = {}) {
    web_session session;
    session.set(str("domain"), str::str_int(domain));
    std::map<str, str> form{{str("name"), str("Carrier")},
                            {str("type"), str("register")},
                            {str("reg_account"), str(trunk_account)},
                            {str("reg_user"), str(trunk_account)},
                            {str("reg_pass"), str(trunk_password)},
                            {str("reg_registrar"), str((std::string(carrier_address) + ":" +
                                                        std::to_string(registrar_port)).c_str())}};
    for (const auto& [k, v] : extra) form[str(k.c_str())] = str(v.c_str());
    ctrl_run_mutex.lock("TrunkSipp", 11);
    save_trunk(session, form);
    trunk = form[str("trunk")].to_int();
    setup_trunk(trunk);
    ctrl_run_mutex.unlock("TrunkSipp", 12);
  }

  void pass(int wait_ms) { w.pass(wait_ms); }

  // Passes until sipp ends, then a few more for what its last messages left.
  void drive(sipp_peer::sipp_run& a, sipp_peer::sipp_run* b = nullptr) {
    while (a.running() || (b && b->running())) pass(20);
    for (int i = 0; i < 10; ++i) pass(10);
  }

  std::string trunk_cell(const str& column) {
    ctrl_run_mutex.lock("TrunkSipp", 13);
    const std::string v = text_of(trunks.get(trunk, column));
    ctrl_run_mutex.unlock("TrunkSipp", 14);
    return v;
  }

  // A sipp as the carrier on 127.0.0.2 at the registrar's port.
  bool start_carrier(sipp_peer::sipp_run& sipp, const std::string& steps, int timeout_s,
                     std::vector<std::string> more = {}) {
    std::vector<std::string> args{"-i", carrier_address, "-p", std::to_string(carrier_port), "-m", "1"};
    args.insert(args.end(), more.begin(), more.end());
    return sipp.start(steps, args, timeout_s) && sipp_peer::wait_bound(carrier_port, 5000, carrier_address);
  }

  // The trunk registers with the carrier for an hour.
  void register_trunk() {
    sipp_peer::sipp_run registrar("trunk_registrar");
    ASSERT_TRUE(start_carrier(registrar, scenario("carrier registrar", carrier_registrar(3600, false)), 20));
    make_trunk(carrier_port);
    drive(registrar);
    ASSERT_TRUE(registrar.passed()) << registrar.report();
    ASSERT_EQ(trunk_cell(col_trunks_status), "200 OK");
  }

  void expect_calls_ended() {
    ctrl_run_mutex.lock("TrunkSipp", 15);
    EXPECT_EQ(legs.size(), 0) << "leg rows left";
    EXPECT_EQ(cobjs.size(), 0) << "call objects left";
    ctrl_run_mutex.unlock("TrunkSipp", 16);
    EXPECT_TRUE(every_call_port_free());
  }

  bool logged(const log_capture& log, const std::string& text) {
    for (const std::string& t : log.texts())
      if (t.find(text) != std::string::npos) return true;
    return false;
  }

  call_sipp::world w;
  temp_dir& dir = w.dir;
  int& udp_port = w.udp_port;
  int32_t& domain = w.domain;
  int carrier_port = 0;
  int32_t caller = 0, callee = 0, trunk = 0;
};

TEST_F(TrunkSipp, RegistersWithDigestRefreshesBeforeExpiryAndReportsARefusal) {
  if (!sipp_peer::installed()) GTEST_SKIP() << "sipp is not installed";
  log_capture log(9);
  log_levels levels({log_cat_trunk}, 9);
  both_halves::media_thread media;
  sipp_peer::sipp_run carrier("trunk_carrier");
  // Granted 8 s, the trunk refreshes after 4 s (fraction 128 of 256, the
  // minimum lowered to 2 s); the refresh must come within the 8 s.
  ASSERT_TRUE(start_carrier(carrier, scenario("carrier registrar", carrier_registrar(8, true)), 30));
  make_trunk(carrier_port, {{"minimum", "2"}});
  drive(carrier);
  media.stop();
  EXPECT_TRUE(carrier.passed()) << carrier.report();
  const std::string shown = "Carrier (" + std::to_string(trunk) + ")";
  EXPECT_TRUE(logged(log, "Trunk status " + shown + " changed to \"200 OK\" (4 s)"));
  EXPECT_TRUE(logged(log, "Trunk status " + shown +
                              " changed to \"403 Forbidden\" (Registration failed, retry after 60 seconds)"));
  EXPECT_EQ(trunk_cell(col_trunks_status), "403 Forbidden");
  EXPECT_EQ(trunk_cell(col_trunks_minor), "Registration failed, retry after 60 seconds");
  // No outbound proxy: the registrar's own address was discovered.
  EXPECT_EQ(trunk_cell(col_trunks_staadr), "udp:127.0.0.2:" + std::to_string(carrier_port));
}

TEST_F(TrunkSipp, RegistersWithKamailio) {
  if (!python_peer::on_path("kamailio")) GTEST_SKIP() << "kamailio is not installed";
  const std::string modules = kamailio_module_path();
  if (modules.empty()) GTEST_SKIP() << "kamailio's modules are not installed";
  both_halves::media_thread media;
  const int port = sipp_peer::free_port();
  kamailio_run kamailio;
  ASSERT_TRUE(kamailio.start(dir, kamailio_config(port, modules)));
  // kamailio is ready once it logs its listening socket.
  const int64_t ready_by = sipp_peer::monotonic_ms() + 15000;
  while (kamailio.running() && kamailio.log().find("udp: " + std::string(carrier_address)) == std::string::npos &&
         sipp_peer::monotonic_ms() < ready_by)
    usleep(50000);
  ASSERT_TRUE(kamailio.running()) << kamailio.log();
  make_trunk(port);
  const int64_t until = sipp_peer::monotonic_ms() + 20000;
  while (trunk_cell(col_trunks_status) != "200 OK" && sipp_peer::monotonic_ms() < until) pass(20);
  for (int i = 0; i < 10; ++i) pass(10);
  media.stop();
  EXPECT_EQ(trunk_cell(col_trunks_status), "200 OK") << kamailio.log();
  const std::string log = kamailio.log();
  kamailio.stop();
  // Challenged first; the binding kamailio saved then has the trunk's
  // account, its line and its instance URN once.
  const size_t challenged = log.find("TRUNK-CHALLENGED sip:" + std::string(trunk_account) + "@127.0.0.2");
  const size_t bound = log.find("TRUNK-BOUND");
  EXPECT_NE(challenged, std::string::npos) << log;
  EXPECT_LT(challenged, bound) << log;
  EXPECT_TRUE(std::regex_search(
      log, std::regex("TRUNK-BOUND sip:" + std::string(trunk_account) + "@127\\.0\\.0\\.2:[0-9]+ contact <sip:" +
                      trunk_account +
                      "@127\\.0\\.0\\.1:[0-9]+;transport=udp;line=[0-9a-z]+>;\\+sip\\.instance=\"<urn:uuid:[0-9a-f-]{36}>\"\n")))
      << log;
}

TEST_F(TrunkSipp, ExtensionCallsOutOverTheTrunk) {
  if (!sipp_peer::installed()) GTEST_SKIP() << "sipp is not installed";
  const bool media_file = access("/usr/share/sip-tester/g711a.pcap", R_OK) == 0;
  if (!media_file) GTEST_SKIP() << "no g711a.pcap";
  both_halves::media_thread media;
  register_trunk();
  // "0" and the number go out over the trunk without the 0.
  ctrl_run_mutex.lock("TrunkSipp", 17);
  const int32_t plan = domains.get(domain, col_domains_default_dialplan).to_int();
  row(dial_plan_entry, {{&col_dial_plan_entry_id, n(plan)},
                        {&col_dial_plan_entry_preference, "50"},
                        {&col_dial_plan_entry_trunk, n(trunk)},
                        {&col_dial_plan_entry_pattern, "0*"}});
  ctrl_run_mutex.unlock("TrunkSipp", 18);

  lo_tshark::lo_capture capture(dir.file("lo.pcapng"));
  const bool captured = capture.start(30);
  sipp_peer::sipp_run carrier("trunk_carrier_uas");
  const int carrier_media = sipp_peer::free_port(SOCK_DGRAM, true);
  // The trunk's templates: the request URI to the number at the registrar,
  // the trunk's identity as From. The carrier challenges the INVITE as
  // carriers do, and the trunk answers with its registration credentials.
  const std::string check =
      "      <ereg regexp=\"^INVITE sip:4930555123@127\\.0\\.0\\.2:" + std::to_string(carrier_port) +
      "[;> ]\" search_in=\"msg\" check_it=\"true\" assign_to=\"ruri\"/>\n"
      "      <ereg regexp=\"&lt;sip:" + std::string(trunk_account) +
      "@127\\.0\\.0\\.2:[0-9]+&gt;\" search_in=\"hdr\" header=\"From:\" check_it=\"true\" assign_to=\"from\"/>\n";
  ASSERT_TRUE(start_carrier(carrier, answering("carrier answers", check, "ruri,from", true), 30,
                            {"-mp", std::to_string(carrier_media), "-rtp_echo"}));
  sipp_peer::sipp_run phone("trunk_extension");
  const int phone_media = sipp_peer::free_port(SOCK_DGRAM, true);
  ASSERT_TRUE(phone.start(extension_caller("04930555123"),
                          {"127.0.0.1:" + std::to_string(udp_port), "-p", std::to_string(sipp_peer::free_port()),
                           "-mp", std::to_string(phone_media), "-au", "100", "-ap", caller_password, "-m", "1"},
                          30));
  drive(phone, &carrier);
  media.stop();
  EXPECT_TRUE(phone.passed()) << "extension\n" << phone.report();
  EXPECT_TRUE(carrier.passed()) << "carrier\n" << carrier.report();
  expect_calls_ended();
  if (!captured) return;  // no capture on lo here: the signalling alone
  usleep(2000000);  // the capture's last kernel block
  capture.stop();
  const std::string ours = dir.file("ours.pcapng");
  lo_tshark::lo_capture::shell("tshark -r " + dir.file("lo.pcapng") + " -Y 'udp.port==" + std::to_string(phone_media) +
                               " || udp.port==" + std::to_string(carrier_media) + "' -w " + ours);
  const std::vector<lo_tshark::rtp_stream> streams = lo_tshark::rtp_streams_of(
      lo_tshark::lo_capture::shell("tshark -o rtp.heuristic_rtp:TRUE -r " + ours + " -q -z rtp,streams"));
  const std::string phone_end = "127.0.0.1:" + std::to_string(phone_media);
  const std::string carrier_end = "127.0.0.2:" + std::to_string(carrier_media);
  int from_phone = 0, to_carrier = 0, from_carrier = 0, to_phone = 0;
  std::string seen;
  for (const lo_tshark::rtp_stream& s : streams) {
    seen += s.source + " -> " + s.destination + " " + s.payload + " " + std::to_string(s.packets) + "\n";
    if (s.packets < 100) continue;
    // Each side in its own codec: the call is transcoded between them.
    EXPECT_EQ(s.payload, s.source == phone_end || s.destination == phone_end ? "g711A" : "g711U")
        << s.source << " -> " << s.destination;
    EXPECT_EQ(s.lost, 0) << s.source << " -> " << s.destination;
    from_phone += s.source == phone_end;
    to_carrier += s.destination == carrier_end;
    from_carrier += s.source == carrier_end;
    to_phone += s.destination == phone_end;
  }
  EXPECT_EQ(from_phone, 1) << seen;
  EXPECT_EQ(to_carrier, 1) << seen;
  EXPECT_EQ(from_carrier, 1) << seen;
  EXPECT_EQ(to_phone, 1) << seen;
}

TEST_F(TrunkSipp, CarrierCallsADidOnlyFromItsAddress) {
  if (!sipp_peer::installed()) GTEST_SKIP() << "sipp is not installed";
  log_capture log(9);
  log_levels levels({log_cat_trunk}, 9);
  both_halves::media_thread media;
  register_trunk();
  // The DID is 101's number at the carrier, bound to the trunk; the trunk
  // learns it with its next hand-over.
  ctrl_run_mutex.lock("TrunkSipp", 19);
  row(user_alias, {{&col_user_alias_domain, n(domain)},
                   {&col_user_alias_name, did},
                   {&col_user_alias_user, n(callee)},
                   {&col_user_alias_trunk, n(trunk)}});
  ctrl_run_mutex.unlock("TrunkSipp", 20);
  {
    // The hand-over registers again: the carrier grants it once more.
    sipp_peer::sipp_run registrar("trunk_registrar_again");
    ASSERT_TRUE(start_carrier(registrar, scenario("carrier registrar", carrier_registrar(3600, false, false)), 20));
    ctrl_run_mutex.lock("TrunkSipp", 21);
    setup_trunk(trunk);
    ctrl_run_mutex.unlock("TrunkSipp", 22);
    drive(registrar);
    ASSERT_TRUE(registrar.passed()) << registrar.report();
  }

  sipp_peer::sipp_run phone("trunk_did_callee");
  const int phone_port = sipp_peer::free_port();
  w.register_phone(callee, "101", phone_port, "reg-101@127.0.0.1");
  const std::string check =
      "      <ereg regexp=\"4930999888\" search_in=\"hdr\" header=\"From:\" check_it=\"true\" assign_to=\"from\"/>\n";
  ASSERT_TRUE(phone.start(answering("extension 101 answers", check, "from"),
                          {"-p", std::to_string(phone_port), "-mp", std::to_string(sipp_peer::free_port(SOCK_DGRAM, true)),
                           "-m", "1"},
                          30));
  ASSERT_TRUE(sipp_peer::wait_bound(phone_port, 5000));
  log.reset();
  sipp_peer::sipp_run carrier("trunk_carrier_uac");
  ASSERT_TRUE(start_carrier(carrier, carrier_caller(did, udp_port), 30,
                            {"127.0.0.1:" + std::to_string(udp_port), "-mp",
                             std::to_string(sipp_peer::free_port(SOCK_DGRAM, true))}));
  drive(carrier, &phone);
  EXPECT_TRUE(carrier.passed()) << "carrier\n" << carrier.report();
  EXPECT_TRUE(phone.passed()) << "extension 101\n" << phone.report();
  EXPECT_TRUE(logged(log, "Identify trunk (IP address and DID " + std::string(did) + " match) Carrier (" +
                              std::to_string(trunk) + ")"));
  expect_calls_ended();

  // The same INVITE from another address is no trunk's call: it is not
  // taken as the trunk's, and 101 does not ring.
  log.reset();
  std::string stranger_steps = refused_caller(did, udp_port);
  sipp_peer::sipp_run stranger("trunk_stranger");
  ASSERT_TRUE(stranger.start(stranger_steps, {"127.0.0.1:" + std::to_string(udp_port), "-i", "127.0.0.3", "-p",
                                              std::to_string(sipp_peer::free_port()), "-m", "1"},
                             10));
  drive(stranger);
  media.stop();
  EXPECT_TRUE(stranger.passed()) << stranger.report();
  EXPECT_FALSE(logged(log, "Identify trunk")) << stranger.report();
  EXPECT_TRUE(logged(log, "Could not find a trunk (1 trunks)"));
  expect_calls_ended();
}

}  // namespace
