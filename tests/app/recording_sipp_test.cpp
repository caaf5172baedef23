// Recording of a call end to end: sipp as extension 100 calls 101 (a
// second sipp) and sends a sox-made 1 kHz tone; once the call is answered
// the test asks, as the call control does, for the caller's leg to be
// recorded (kind 75), muted for a stretch (kind 70), or recorded by a
// recording server: a third sipp as "sip:" recorder that must get a
// multipart INVITE whose metadata xmllint accepts and that names both
// parties, then the RTP of the call and a BYE when the call ends.
//
// Both halves of the program run in the test's process (the program's own
// up handlers, the media loop on a thread of its own); the peers are
// outside on loopback.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "bus/post_recording.h"
#include "foundation/clock.h"
#include "foundation/udp_socket.h"
#include "server/codecs/g711.h"
#include "server/media_files.h"
#include "tests/app/call_sipp_world.h"
#include "tests/support/both_halves.h"
#include "tests/support/call_ports.h"
#include "tests/support/lo_capture.h"
#include "tests/support/python_peer.h"
#include "tests/support/sipp_peer.h"
#include "tests/support/test_util.h"

namespace {

using namespace control_test;

constexpr const char* domain_name = "pbx.test";
constexpr const char* caller_password = "Pw-100-secret";

std::string pcmu_sdp() {
  return R"(v=0
o=sipp 1 1 IN IP[local_ip_type] [local_ip]
s=-
c=IN IP[media_ip_type] [media_ip]
t=0 0
m=audio [media_port] RTP/AVP 0
a=rtpmap:0 PCMU/8000
)";
}

// The caller: challenged INVITE, ring, answer, then the tone (looped) for
// talk_ms and a BYE.
std::string caller_scenario(const std::string& tone_file, int talk_ms) {
  return call_sipp::caller_challenged_invite("recording: caller", pcmu_sdp()) +
         call_sipp::caller_answered_call("      <exec rtp_stream=\"" + tone_file + ",-1,0\"/>\n", talk_ms,
                                         "      <exec rtp_stream=\"pause\"/>\n");
}

// A UAS that answers with the SDP given and waits for the BYE; sends no
// media of its own. check: a regular expression the INVITE must match.
std::string answering_scenario(const char* name, const std::string& answer_sdp, const std::string& check) {
  std::string s = std::string(R"(<?xml version="1.0" encoding="ISO-8859-1" ?>
<scenario name=")") + name + R"(">
  <recv request="INVITE">
)";
  if (!check.empty())
    s += R"(    <action>
      <ereg regexp=")" + check + R"(" search_in="msg" check_it="true" assign_to="checked"/>
    </action>
)";
  s += "  </recv>\n";
  if (!check.empty()) s += "  <Reference variables=\"checked\"/>\n";
  return s + R"(  <send>
    <![CDATA[
SIP/2.0 180 Ringing
[last_Via:]
[last_From:]
[last_To:];tag=[pid]sipp[call_number]
[last_Call-ID:]
[last_CSeq:]
Contact: <sip:uas@[local_ip]:[local_port];transport=[transport]>
Content-Length: 0

    ]]>
  </send>
  <pause milliseconds="100"/>
  <send>
    <![CDATA[
SIP/2.0 200 OK
[last_Via:]
[last_From:]
[last_To:];tag=[pid]sipp[call_number]
[last_Call-ID:]
[last_CSeq:]
Contact: <sip:uas@[local_ip]:[local_port];transport=[transport]>
Content-Type: application/sdp
Content-Length: [len]

)" + answer_sdp + R"(    ]]>
  </send>
  <recv request="ACK"/>
  <recv request="BYE"/>
)" + sipp_peer::ok_to_last_request + "</scenario>\n";
}

// Power of the samples at the frequency (Goertzel), as a share of their
// whole power.
double tone_share(const std::vector<int16_t>& samples, double frequency) {
  if (samples.empty()) return 0;
  const double w = 2 * M_PI * frequency / 8000.0, coefficient = 2 * std::cos(w);
  double s1 = 0, s2 = 0, total = 0;
  for (int16_t x : samples) {
    const double s0 = x + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
    total += static_cast<double>(x) * x;
  }
  const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
  return total <= 0 ? 0 : 2 * power / (static_cast<double>(samples.size()) * total);
}

std::vector<int16_t> samples_of(const std::string& linear) {
  std::vector<int16_t> out(linear.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) memcpy(&out[i], linear.data() + 2 * i, 2);
  return out;
}

// What the record files of the server half were handed, by file name; the
// media thread writes, the test reads after the call.
struct file_log {
  struct entry {
    uint32_t format = 0;
    std::string samples;             // everything written, in order
    std::vector<uint64_t> write_ms;  // wall-clock time of each write
    bool closed = false;
  };
  std::mutex lock;
  std::map<std::string, entry> files;
};
file_log* current_log = nullptr;

class RecordingSipp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(world.set_up("recording_sipp_", domain_name, true));
    caller = world.extension("100", caller_password);
    callee = world.extension("101", "Pw-101-secret");
    current_log = &log;
    on_record_file = [](const record_file& file, const char* event, const str& data) {
      std::lock_guard<std::mutex> hold(current_log->lock);
      file_log::entry& e = current_log->files[to_std(file.name)];
      e.format = file.format;
      if (std::string(event) == "write") {
        e.samples += to_std(data);
        e.write_ms.push_back(now_ms());
      }
      if (std::string(event) == "close") e.closed = true;
    };
  }
  void TearDown() override {
    on_record_file = nullptr;
    current_log = nullptr;
    world.tear_down();
  }

  // The caller's leg once the call is answered: its Call-ID, else empty.
  static str answered_caller_leg() {
    str call_id;
    srv_run_mutex.lock("RecordingSipp", 1);
    for (int32_t i = 0; i < call_port_count; ++i) {
      call_port* p = call_port_at(i);
      if (p && !p->is_free() && p->incoming && p->state_code == 200 && !p->rtp_destinations.empty())
        call_id = p->call_id;
    }
    srv_run_mutex.unlock("RecordingSipp", 2);
    return call_id;
  }

  static void post_down(const str& message) {
    ctrl_run_mutex.lock("RecordingSipp", 3);
    kadmel_post(message);
    ctrl_run_mutex.unlock("RecordingSipp", 4);
  }

  // The tone the caller sends: 1 kHz, u-law without header, made by sox.
  bool make_tone() {
    tone = world.dir.file("tone.ul");
    return system(("sox -n -r 8000 -c 1 -t ul " + tone + " synth 2 sine 1000 vol 0.5 2>/dev/null").c_str()) == 0;
  }

  // Starts callee and caller; `step` runs in every pass with the time since
  // the call was answered (ms, -1 before) and the caller's leg.
  template <typename Step>
  void run_call(int talk_ms, Step step, std::vector<sipp_peer::sipp_run*> others) {
    sipp_peer::sipp_run callee_sipp("recording_callee");
    const int callee_port = sipp_peer::free_port();
    world.register_phone(callee, "101", callee_port, "reg-101@127.0.0.1");
    ASSERT_TRUE(callee_sipp.start(answering_scenario("recording: callee", pcmu_sdp(), ""),
                                  {"-p", std::to_string(callee_port), "-mp",
                                   std::to_string(sipp_peer::free_port(SOCK_DGRAM, true)), "-m", "1"},
                                  30));
    ASSERT_TRUE(sipp_peer::wait_bound(callee_port, 5000));
    sipp_peer::sipp_run caller_sipp("recording_caller");
    ASSERT_TRUE(caller_sipp.start(caller_scenario(tone, talk_ms),
                                  {"127.0.0.1:" + std::to_string(world.udp_port), "-p",
                                   std::to_string(sipp_peer::free_port()), "-mp",
                                   std::to_string(sipp_peer::free_port(SOCK_DGRAM, true)), "-au", "100", "-ap",
                                   caller_password, "-m", "1"},
                                  30));
    int64_t answered = -1;
    str leg;
    auto running = [&] {
      bool any = caller_sipp.running() || callee_sipp.running();
      for (sipp_peer::sipp_run* other : others) any = any || other->running();
      return any;
    };
    while (running()) {
      world.pass(20);
      if (answered < 0) {
        leg = answered_caller_leg();
        if (!leg.empty()) answered = sipp_peer::monotonic_ms();
      }
      step(answered < 0 ? -1 : sipp_peer::monotonic_ms() - answered, leg);
    }
    for (int i = 0; i < 150 && !every_call_port_free(); ++i) world.pass(20);
    EXPECT_TRUE(caller_sipp.passed()) << "caller\n" << caller_sipp.report();
    EXPECT_TRUE(callee_sipp.passed()) << "callee\n" << callee_sipp.report();
    EXPECT_TRUE(every_call_port_free());
  }

  // Waits (bounded) until the file-writer queue is empty.
  bool files_written() {
    for (int i = 0; i < 500; ++i) {
      srv_run_mutex.lock("RecordingSipp files", 5);
      const bool empty = file_requests.empty();
      srv_run_mutex.unlock("RecordingSipp files", 6);
      if (empty) return true;
      world.pass(20);
    }
    return false;
  }

  call_sipp::world world;
  int32_t caller = 0, callee = 0;
  std::string tone;
  file_log log;
};

// Kind 75 with the four format words on the caller's leg, then kind 70 on
// and off: each recording gets the caller's tone in its layout (two
// channels for "linear2", the caller's direction in the right one), and
// nothing while muted.
TEST_F(RecordingSipp, FileRecordingsHoldTheTone) {
  if (!sipp_peer::installed()) GTEST_SKIP() << "sipp is not installed";
  if (!python_peer::on_path("sox")) GTEST_SKIP() << "sox is not installed";
  ASSERT_TRUE(make_tone());
  both_halves::media_thread media;
  struct format_case {
    const char* key;
    const char* format;
    uint32_t code;
  };
  const format_case formats[] = {{"g", "gsm", 49}, {"l", "linear", 1}, {"s", "linear2", 2}, {"u", "", 7}};
  bool started = false, muted = false, unmuted = false, stopped = false;
  // Wall-clock ms: the requests' moments as the server half took them.
  uint64_t start_ms = 0, mute_ms = 0, unmute_ms = 0, stop_ms = 0;
  ASSERT_NO_FATAL_FAILURE(run_call(
      6000,
      [&](int64_t since, const str& leg) {
        if (since < 0) return;
        if (!started) {
          for (const format_case& f : formats)
            post_down(build_set_recording(leg, str(f.key), str(world.dir.file(std::string(f.key) + ".wav").c_str()),
                                          str(f.format), 0, false, str()));
          world.pass(0);
          start_ms = now_ms();
          started = true;
        } else if (since > 1500 && !muted) {
          post_down(build_set_mute_recording(leg, true));
          world.pass(0);  // handled: nothing may be written from here on
          mute_ms = now_ms();
          muted = true;
        } else if (since > 2500 && !unmuted) {
          unmute_ms = now_ms();
          post_down(build_set_mute_recording(leg, false));
          unmuted = true;
        } else if (since > 3800 && !stopped) {
          for (const format_case& f : formats)
            post_down(build_set_recording(leg, str(f.key), str(), str(), 0, false, str()));
          world.pass(0);
          stop_ms = now_ms();
          stopped = true;
        }
      },
      {}));
  media.stop();
  ASSERT_TRUE(stopped) << "the call ended before the recordings were stopped";
  // 10 ms frames from start to stop less the muted stretch; the bounds
  // allow for a loaded machine's late passes.
  const double expected_frames = static_cast<double>((stop_ms - start_ms) - (unmute_ms - mute_ms)) / 10.0;
  for (const format_case& f : formats) {
    SCOPED_TRACE(f.key);
    const file_log::entry& e = log.files[world.dir.file(std::string(f.key) + ".wav")];
    EXPECT_EQ(e.format, f.code);
    EXPECT_TRUE(e.closed);
    const size_t frame = f.code == 2 ? 320 : 160;
    ASSERT_EQ(e.samples.size() % frame, 0u);
    const double frames = static_cast<double>(e.samples.size() / frame);
    EXPECT_GT(frames, expected_frames * 0.6);
    EXPECT_LT(frames, expected_frames * 1.1 + 30) << "the muted stretch is left out";
    size_t while_muted = 0;
    for (uint64_t at : e.write_ms) while_muted += at > mute_ms + 2 && at + 2 < unmute_ms;
    EXPECT_EQ(while_muted, 0u) << "samples written while muted";
    const std::vector<int16_t> all = samples_of(e.samples);
    if (f.code != 2) {
      EXPECT_GT(tone_share(all, 1000), 0.8) << "the caller's tone";
      EXPECT_LT(tone_share(all, 600), 0.05);
    } else {
      std::vector<int16_t> left, right;
      for (size_t i = 0; i + 1 < all.size(); i += 2) {
        left.push_back(all[i]);
        right.push_back(all[i + 1]);
      }
      EXPECT_GT(tone_share(right, 1000), 0.8) << "the caller's direction";
      double right_power = 0, left_power = 0;
      for (int16_t x : right) right_power += static_cast<double>(x) * x;
      for (int16_t x : left) left_power += static_cast<double>(x) * x;
      EXPECT_LT(left_power, right_power / 100) << "the callee sent nothing";
    }
  }
  // The files themselves, as sox reads them, once the file writer has
  // worked off every append.
  ASSERT_TRUE(files_written()) << "the file writer did not finish the recordings";
  struct {
    const char* key;
    const char* encoding;
    const char* channels;
  } readings[] = {{"g", "GSM", "1"}, {"l", "16-bit Signed Integer PCM", "1"},
                  {"s", "16-bit Signed Integer PCM", "2"}, {"u", "u-law", "1"}};
  for (const auto& r : readings) {
    SCOPED_TRACE(r.key);
    const std::string file = world.dir.file(std::string(r.key) + ".wav");
    EXPECT_NE(lo_tshark::lo_capture::shell("sox --i " + file).find(r.encoding), std::string::npos);
    EXPECT_NE(lo_tshark::lo_capture::shell("sox --i -c " + file).find(r.channels), std::string::npos);
    EXPECT_NE(lo_tshark::lo_capture::shell("sox --i -r " + file).find("8000"), std::string::npos);
    // The tone as sox decodes it; of two channels the caller's.
    const std::string raw = world.dir.file(std::string(r.key) + ".raw");
    lo_tshark::lo_capture::shell("sox " + file + " -t raw -e signed-integer -b 16 " + raw +
                                 (std::string(r.channels) == "2" ? " remix 2" : ""));
    EXPECT_GT(tone_share(samples_of(world.dir.read(std::string(r.key) + ".raw")), 1000), 0.8);
  }
}

// A "sip:" recording target: the recorder leg's INVITE carries the
// metadata (xmllint accepts it, both parties named), the recorder gets the
// caller's tone as RTP and a BYE when the call ends.
TEST_F(RecordingSipp, SiprecRecorderGetsMetadataAndMedia) {
  if (!sipp_peer::installed()) GTEST_SKIP() << "sipp is not installed";
  if (!python_peer::on_path("sox")) GTEST_SKIP() << "sox is not installed";
  if (!python_peer::on_path("xmllint")) GTEST_SKIP() << "xmllint is not installed";
  ASSERT_TRUE(make_tone());
  udp_socket media_in;
  ASSERT_TRUE(media_in.open(0, loopback4(), true));
  const std::string recorder_sdp = "v=0\no=srs 1 1 IN IP4 127.0.0.1\ns=-\nc=IN IP4 127.0.0.1\nt=0 0\nm=audio " +
                                   std::to_string(media_in.local_port()) + " RTP/AVP 0\na=rtpmap:0 PCMU/8000\n";
  sipp_peer::sipp_run recorder("recording_srs");
  const int recorder_port = sipp_peer::free_port();
  ASSERT_TRUE(recorder.start(
      answering_scenario("recording: server", recorder_sdp, "Content-Type: *multipart/mixed"),
      {"-p", std::to_string(recorder_port), "-mp", std::to_string(sipp_peer::free_port(SOCK_DGRAM, true)), "-m",
       "1"},
      30));
  ASSERT_TRUE(sipp_peer::wait_bound(recorder_port, 5000));
  both_halves::media_thread media;
  bool asked = false;
  std::string rtp_payload;
  int packets = 0;
  ASSERT_NO_FATAL_FAILURE(run_call(
      3500,
      [&](int64_t since, const str& leg) {
        str data;
        ip_endpoint from;
        while (media_in.receive(data, from) && !data.empty())
          if (data.length() > 12 && (static_cast<unsigned char>(data.at(1)) & 0x7f) == 0) {
            rtp_payload += to_std(data.substr_from(12));
            packets++;
          }
        if (since >= 0 && !asked) {
          post_down(build_set_recording(leg, str("tape"),
                                        str(("sip:srs@127.0.0.1:" + std::to_string(recorder_port)).c_str()),
                                        str(""), 0, false, str()));
          asked = true;
        }
      },
      {&recorder}));
  media.stop();
  ASSERT_TRUE(asked) << "the call was never answered";
  EXPECT_TRUE(recorder.passed()) << "recorder\n" << recorder.report();

  // The metadata part of the INVITE the recorder received.
  const std::string messages = recorder.messages();
  const size_t invite = messages.find("INVITE sip:srs@");
  ASSERT_NE(invite, std::string::npos) << messages;
  const size_t start = messages.find("<?xml", invite);
  const size_t end = messages.find("</recording>", invite);
  ASSERT_NE(start, std::string::npos) << messages;
  ASSERT_NE(end, std::string::npos) << messages;
  const std::string head = messages.substr(invite, start - invite);
  EXPECT_NE(head.find("application/rs-metadata+xml"), std::string::npos) << head;
  EXPECT_NE(head.find("application/sdp"), std::string::npos) << head;
  const std::string document = messages.substr(start, end + 12 - start);
  const std::string file = world.dir.file("metadata.xml");
  FILE* f = fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(document.c_str(), f);
  fclose(f);
  EXPECT_EQ(system(("xmllint --noout " + file).c_str()), 0) << document;
  EXPECT_NE(document.find("<nameID aor=\"sip:100@pbx.test\">"), std::string::npos) << document;
  EXPECT_NE(document.find("<nameID aor=\"sip:101@pbx.test\">"), std::string::npos) << document;
  size_t participants = 0;
  for (size_t at = document.find("<participant "); at != std::string::npos; at = document.find("<participant ", at + 1))
    participants++;
  EXPECT_EQ(participants, 2u) << document;

  // The call's audio reached the recorder: the caller's tone in PCMU.
  EXPECT_GT(packets, 50);
  const std::vector<int16_t> heard = samples_of(to_std(ulaw_decode(str(rtp_payload.data(), static_cast<int32_t>(rtp_payload.size())))));
  EXPECT_GT(tone_share(heard, 1000), 0.6);
}

}  // namespace
