// Packet capture of calls: legs joining and leaving one shared capture,
// SIP packets kept from before the capture, media only while capturing,
// the bound on what a leg keeps, and the file name and prefix check.
#include "server/media/packet_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/clock.h"
#include "server/call_port/call_port.h"
#include "server/media_files_standin.h"
#include "tests/server/call_port/port_fixture.h"
#include "tests/support/test_util.h"

namespace {

struct append_call {
  std::string name;
  std::string data;
  bool create;
  bool last;
};
std::vector<append_call> appends;

const ip_endpoint phone(str("\xc0\x00\x02\x01", 4), 5060);
const ip_endpoint local(str("\x7f\x00\x00\x01", 4), 5060);
const ip_endpoint phone_rtp(str("\xc0\x00\x02\x01", 4), 40000);
const ip_endpoint local_rtp(str("\x7f\x00\x00\x01", 4), 50000);

// The payloads of the records of a capture file, in file order.
std::vector<std::string> payloads_of(const std::string& file) {
  std::vector<std::string> out;
  size_t at = 24;
  while (at + 16 <= file.size()) {
    const uint32_t length = static_cast<uint8_t>(file[at + 8]) | static_cast<uint8_t>(file[at + 9]) << 8;
    out.push_back(file.substr(at + 16 + 42, length - 42));
    at += 16 + length;
  }
  return out;
}

class PacketCapture : public port_fixture {
 protected:
  void SetUp() override {
    port_fixture::SetUp();
    appends.clear();
    on_file_append = [](uint32_t, const str& name, const str& data, bool create, bool last) {
      appends.push_back({text(name), text(data), create, last});
    };
  }
  void TearDown() override {
    on_file_append = nullptr;
    port_fixture::TearDown();
  }
  // Everything written to the file, in order.
  static std::string file_of(const std::string& name) {
    std::string out;
    for (const append_call& a : appends)
      if (a.name == name) out += a.data;
    return out;
  }
};

TEST_F(PacketCapture, LegsOfACallShareOneFileThatTheLastOneFinishes) {
  call_port& a = new_leg("a@x");
  call_port& b = new_leg("b@x");
  a.pcap_add_sip(str("INVITE a"), phone, local);  // before any capture
  a.set_pcap(31, str("pcap/20260101/1200"));
  EXPECT_TRUE(log.has("Port " + std::to_string(a.port_index) + ": Start PCAP for 31"));
  EXPECT_TRUE(a.capturing());
  EXPECT_TRUE(a.pcap_pending.empty());
  b.pcap_add_sip(str("INVITE b"), local, phone);
  b.set_pcap(31, str("elsewhere"));  // joins: the first leg's prefix names the file
  EXPECT_TRUE(log.has("Port " + std::to_string(b.port_index) + ": Join PCAP for 31"));
  ASSERT_EQ(pcap_recordings.count(31), 1u);
  EXPECT_EQ(pcap_recordings[31].members.size(), 2u);
  EXPECT_EQ(text(pcap_recordings[31].file.file_name), "pcap/20260101/1200-001f.pcap");
  a.pcap_add_rtp(str("rtp a"), local_rtp, phone_rtp, clock_ns());
  a.pcap_close();
  EXPECT_TRUE(appends.empty());  // B still writes into it
  EXPECT_FALSE(a.capturing());
  b.pcap_add_sip(str("BYE b"), local, phone);
  b.clear();  // the last leg: the file is finished
  EXPECT_EQ(pcap_recordings.count(31), 0u);
  ASSERT_EQ(appends.size(), 1u);
  EXPECT_TRUE(appends[0].create && appends[0].last);
  EXPECT_EQ(payloads_of(file_of("pcap/20260101/1200-001f.pcap")),
            (std::vector<std::string>{"INVITE a", "INVITE b", "rtp a", "BYE b"}));
}

TEST_F(PacketCapture, KeptInviteIsStampedBeforeThePacketsThatFollow) {
  call_port& a = new_leg("a@x");
  a.pcap_add_sip(str("INVITE"), phone, local);
  a.pcap_add_sip(str("100 Trying"), local, phone);
  const uint64_t kept_at = a.pcap_pending.packets.front().time_ns;
  a.set_pcap(5, str("p"));
  a.pcap_add_rtp(str("rtp"), phone_rtp, local_rtp, kept_at + 250000000);  // 250 ms after the INVITE
  a.pcap_close();
  const std::string file = file_of("p-0005.pcap");
  ASSERT_EQ(payloads_of(file), (std::vector<std::string>{"INVITE", "100 Trying", "rtp"}));
  auto stamp = [&](int record) {
    size_t at = 24;
    for (int i = 0; i < record; ++i)
      at += 16 + (static_cast<uint8_t>(file[at + 8]) | static_cast<uint8_t>(file[at + 9]) << 8);
    auto le32 = [&](size_t p) {
      return static_cast<uint64_t>(static_cast<uint8_t>(file[p]) | static_cast<uint8_t>(file[p + 1]) << 8 |
                                   static_cast<uint8_t>(file[p + 2]) << 16) |
             static_cast<uint64_t>(static_cast<uint8_t>(file[p + 3])) << 24;
    };
    return le32(at) * 1000000 + le32(at + 4);
  };
  EXPECT_NEAR(static_cast<double>(stamp(2) - stamp(0)), 250000.0, 1.0);
  EXPECT_LE(stamp(0), stamp(1));
}

TEST_F(PacketCapture, SwitchingAndRepeatedRequests) {
  call_port& a = new_leg("a@x");
  a.set_pcap(5, str("p"));
  a.pcap_add_sip(str("in five"), phone, local);
  a.set_pcap(5, str("other"));  // the same id: nothing changes
  EXPECT_EQ(pcap_recordings.size(), 1u);
  EXPECT_TRUE(appends.empty());
  a.set_pcap(6, str("p"));  // finishes 5 (A was its last member), starts 6
  ASSERT_EQ(appends.size(), 1u);
  EXPECT_EQ(appends[0].name, "p-0005.pcap");
  EXPECT_TRUE(appends[0].last);
  EXPECT_EQ(pcap_recordings.count(5), 0u);
  EXPECT_EQ(pcap_recordings.count(6), 1u);
  EXPECT_EQ(a.pcap_id, 6);
  a.pcap_add_sip(str("in six"), phone, local);
  a.set_pcap(0, str(""));  // off: 6 is finished
  ASSERT_EQ(appends.size(), 2u);
  EXPECT_EQ(payloads_of(appends[1].data), (std::vector<std::string>{"in six"}));
  EXPECT_TRUE(pcap_recordings.empty());
  EXPECT_FALSE(a.capturing());
}

TEST_F(PacketCapture, MediaIsTakenOnlyWhileCapturing) {
  call_port& a = new_leg("a@x");
  a.pcap_add_rtp(str("rtp before"), phone_rtp, local_rtp, clock_ns());
  a.pcap_add_sip(str("sip before"), phone, local);
  EXPECT_EQ(a.pcap_pending.size(), 1u);  // the RTP packet is lost, the SIP one kept
  a.set_pcap(9, str("m"));
  a.pcap_add_rtp(str("rtp during"), phone_rtp, local_rtp, clock_ns());
  a.pcap_close();
  EXPECT_EQ(payloads_of(file_of("m-0009.pcap")), (std::vector<std::string>{"sip before", "rtp during"}));
}

TEST_F(PacketCapture, OneCaptureClosingLogsTheOthersStillOpen) {
  call_port& a = new_leg("a@x");
  call_port& b = new_leg("b@x");
  a.set_pcap(1, str("p"));
  b.set_pcap(2, str("p"));
  a.pcap_close();
  EXPECT_TRUE(log.has("1 open PCAP recordings"));
  EXPECT_TRUE(appends.empty());  // nothing was ever added: no file
}

// A leg that never captures keeps only its latest SIP packets, within the bound.
TEST_F(PacketCapture, KeptPacketsAreBoundedOldestFirst) {
  call_port& a = new_leg("a@x");
  const str packet = str::str_repeat('s', 1000);
  const int per_entry = 1000 + pcap_pending_entry_bytes;
  const int fit = pcap_pending_limit_bytes / per_entry;
  for (int i = 0; i < fit + 10; ++i)
    a.pcap_add_sip(str::format("%d ", fmt_int(i)) + packet, phone, local);
  EXPECT_LE(a.pcap_pending.bytes, pcap_pending_limit_bytes);
  ASSERT_EQ(static_cast<int>(a.pcap_pending.size()), fit);
  EXPECT_TRUE(a.pcap_pending.packets.front().packet.left(3) == str("10 "));
  // One packet larger than the whole bound is still kept on its own.
  a.pcap_add_sip(str::str_repeat('L', pcap_pending_limit_bytes * 2), phone, local);
  EXPECT_EQ(a.pcap_pending.size(), 1u);
  a.clear();
  EXPECT_TRUE(a.pcap_pending.empty());
  EXPECT_EQ(a.pcap_pending.bytes, 0);
}

// A kept packet does not hold on to the buffer it was cut from.
TEST_F(PacketCapture, KeptPacketIsAPrivateCopy) {
  call_port& a = new_leg("a@x");
  const str message = str::str_repeat('m', 100000);
  a.pcap_add_sip(message.substr(10, 20), phone, local);
  EXPECT_LT(a.pcap_pending.packets.front().packet.buffer_size(), 1000);
}

TEST_F(PacketCapture, FileNamesAndRefusedPrefixes) {
  struct {
    const char* prefix;
    int32_t id;
    const char* name;  // empty: refused
  } cases[] = {
      {"pcap/20260101/0930", 42, "pcap/20260101/0930-002a.pcap"},
      {"p", 0x12345, "p-12345.pcap"},
      {"", 1, "-0001.pcap"},
      {"pcap/..x/y", 1, "pcap/..x/y-0001.pcap"},
      {"../etc/x", 1, ""},
      {"pcap/../../x", 1, ""},
      {"pcap\\..\\x", 1, ""},
      {"/etc/x", 1, ""},
      {"..", 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    EXPECT_EQ(text(pcap_file_name(str(c.prefix), c.id)), c.name);
  }
  call_port& a = new_leg("a@x");
  a.pcap_add_sip(str("INVITE"), phone, local);
  a.set_pcap(3, str("../../etc/cron.d/x"));
  EXPECT_FALSE(a.capturing());
  EXPECT_TRUE(pcap_recordings.empty());
  EXPECT_EQ(a.pcap_pending.size(), 1u);  // still kept for a capture that is allowed
}

}  // namespace
