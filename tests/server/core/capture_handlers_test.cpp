// The capture request handlers: kind 72 moves a leg named by Call-ID or
// port index into a capture or out of it; kind 0 adds a transmitted SIP
// packet to the leg of a port index; both drop what names no leg.
#include "server/core/capture_handlers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/post_recording.h"
#include "bus/soap_message.h"
#include "server/core/kadmel_dispatch.h"
#include "server/media_files_standin.h"
#include "tests/server/call_port/port_fixture.h"

namespace {

std::vector<std::string> appended;

const ip_endpoint a_end(str("\x7f\x00\x00\x01", 4), 5060);
const ip_endpoint b_end(str("\x7f\x00\x00\x02", 4), 5070);

class CaptureHandlers : public port_fixture {
 protected:
  void SetUp() override {
    port_fixture::SetUp();
    install_down_handlers();
    appended.clear();
    on_file_append = [](uint32_t, const str& name, const str&, bool, bool last) {
      if (last) appended.push_back(text(name));
    };
  }
  void TearDown() override {
    on_file_append = nullptr;
    port_fixture::TearDown();
  }
};

TEST_F(CaptureHandlers, TwoLegsOneFileFinishedByTheLast) {
  call_port& a = new_leg("ca@x");
  call_port& b = new_leg("cb@x");
  kadmel_dispatch(build_pcap_sip_packet(a.port_index, str("INVITE sip:b SIP/2.0"), a_end, b_end));
  kadmel_dispatch(build_set_pcap(str("ca@x"), 42, str("pcap/d/t")));
  kadmel_dispatch(build_set_pcap(str::str_int(b.port_index), 42, str("pcap/other/t")));
  EXPECT_TRUE(log.has("Port " + std::to_string(a.port_index) + ": Start PCAP for 42"));
  EXPECT_TRUE(log.has("Port " + std::to_string(b.port_index) + ": Join PCAP for 42"));
  // The same request again changes nothing.
  kadmel_dispatch(build_set_pcap(str("cb@x"), 42, str("pcap/d/t")));
  EXPECT_EQ(pcap_recordings[42].members.size(), 2u);
  kadmel_dispatch(build_pcap_sip_packet(b.port_index, str("BYE sip:a SIP/2.0"), b_end, a_end));
  kadmel_dispatch(build_set_pcap(str("ca@x"), 0, str()));  // A leaves
  EXPECT_TRUE(appended.empty());
  EXPECT_FALSE(a.capturing());
  b.clear();  // B ends: the file is finished
  EXPECT_EQ(appended, (std::vector<std::string>{"pcap/d/t-002a.pcap"}));
  EXPECT_TRUE(pcap_recordings.empty());
}

TEST_F(CaptureHandlers, MessagesNamingNoLegAreDropped) {
  call_port& a = new_leg("ca@x");
  const str packet("OPTIONS sip:x SIP/2.0");
  struct {
    const char* name;
    str message;
  } cases[] = {
      {"unknown Call-ID", build_set_pcap(str("nobody@x"), 7, str("p"))},
      {"free slot by index", build_set_pcap(str("900"), 7, str("p"))},
      {"index 1024", build_pcap_sip_packet(1024, packet, a_end, b_end)},
      {"negative index", build_pcap_sip_packet(-1, packet, a_end, b_end)},
      {"free slot", build_pcap_sip_packet(900, packet, a_end, b_end)},
      {"no index", soap_tlv(0, soap_tlv(73, packet))},
      {"index not a number", soap_tlv(0, soap_tlv(64, str("x1")) + soap_tlv(73, packet))},
      {"garbage", soap_tlv(0, str("\x40\xff"))},
      {"empty kind 72", soap_tlv(72, str())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kadmel_dispatch(c.message);
  }
  EXPECT_TRUE(pcap_recordings.empty());
  EXPECT_TRUE(a.pcap_pending.empty());
  EXPECT_TRUE(call_port_at(900)->pcap_pending.empty());
  // A good one for the leg is kept with both ends.
  kadmel_dispatch(build_pcap_sip_packet(a.port_index, packet, a_end, b_end));
  ASSERT_EQ(a.pcap_pending.size(), 1u);
  EXPECT_EQ(text(a.pcap_pending.packets[0].packet), "OPTIONS sip:x SIP/2.0");
  EXPECT_FALSE(a.pcap_pending.packets[0].source != a_end);
  EXPECT_FALSE(a.pcap_pending.packets[0].destination != b_end);
}

}  // namespace
