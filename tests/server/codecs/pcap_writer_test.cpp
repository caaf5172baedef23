// The capture-file writer: record layout and lengths for IPv4 and IPv6,
// checksums, time stamps, batching through the file writer, and a written
// file read back by tshark with checksum checking on.
#include "server/codecs/pcap_writer.h"

#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <string>
#include <vector>

#include "foundation/file_util.h"
#include "server/media_files_standin.h"
#include "tests/support/lo_capture.h"
#include "tests/support/python_peer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_util.h"

namespace {

struct append_call {
  uint32_t id;
  std::string name;
  std::string data;
  bool create;
  bool last;
};
std::vector<append_call> appends;

class PcapWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    appends.clear();
    on_file_append = [](uint32_t id, const str& name, const str& data, bool create, bool last) {
      appends.push_back({id, to_std(name), to_std(data), create, last});
    };
  }
  void TearDown() override { on_file_append = nullptr; }
};

const ip_endpoint v4a(str("\xc0\x00\x02\x01", 4), 5060);
const ip_endpoint v4b(str("\xc6\x33\x64\x07", 4), 40000);
const ip_endpoint v6a(str("\x20\x01\x0d\xb8\0\0\0\0\0\0\0\0\0\0\0\x01", 16), 5060);
const ip_endpoint v6b(str("\x20\x01\x0d\xb8\0\0\0\0\0\0\0\0\0\0\0\x02", 16), 6000);

uint32_t le32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint32_t be16(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at]) << 8 | static_cast<uint8_t>(b[at + 1]));
}

// The file writer's appends carried out at once, to read the files back.
void write_appends_to_disk() {
  on_file_append = [](uint32_t, const str& name, const str& data, bool create, bool) {
    if (create) write_file(data, name);
    else append_file(data, name);
  };
}

TEST(PcapRecord, LayoutOfBothFamilies) {
  struct {
    const char* name;
    ip_endpoint from, to;
    int payload;
    uint32_t captured;    // incl_len and orig_len
    uint32_t ethertype;
    uint32_t ip_length;   // IPv4 total length or IPv6 payload length
  } cases[] = {
      {"IPv4, 172 bytes", v4a, v4b, 172, 214, 0x0800, 200},
      {"IPv6, 172 bytes", v6a, v6b, 172, 234, 0x86dd, 180},
      {"IPv4, 11 bytes", v4a, v4b, 11, 53, 0x0800, 39},
      {"IPv6, 11 bytes", v6a, v6b, 11, 73, 0x86dd, 19},
      {"IPv6, odd empty payload", v6a, v6b, 0, 62, 0x86dd, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    str out;
    const str payload = str::str_repeat('p', c.payload);
    pcap_append_record(out, 1700000000123456ull, c.from, c.to, payload);
    const std::string b = to_std(out);
    ASSERT_EQ(b.size(), 16 + c.captured);
    EXPECT_EQ(le32(b, 0), 1700000000u);
    EXPECT_EQ(le32(b, 4), 123456u);
    EXPECT_EQ(le32(b, 8), c.captured);
    EXPECT_EQ(le32(b, 12), c.captured);
    EXPECT_EQ(b.substr(16, 12), std::string(12, '\0'));  // Ethernet addresses
    EXPECT_EQ(be16(b, 28), c.ethertype);
    const size_t ip = 30;
    const bool v6 = c.ethertype == 0x86dd;
    const size_t udp = ip + (v6 ? 40 : 20);
    if (v6) {
      EXPECT_EQ(static_cast<uint8_t>(b[ip]), 0x60);
      EXPECT_EQ(be16(b, ip + 4), c.ip_length);
      EXPECT_EQ(static_cast<uint8_t>(b[ip + 6]), 17);
      EXPECT_EQ(static_cast<uint8_t>(b[ip + 7]), 1);
      // The UDP checksum over pseudo-header, header and payload sums to 0xffff.
      uint32_t sum = internet_sum(b.data() + ip + 8, 32, 0);
      sum = internet_sum(b.data() + udp, 8 + c.payload, sum + 17 + 8 + c.payload);
      while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
      EXPECT_EQ(sum, 0xffffu);
      EXPECT_NE(be16(b, udp + 6), 0u);
    } else {
      EXPECT_EQ(static_cast<uint8_t>(b[ip]), 0x45);
      EXPECT_EQ(be16(b, ip + 2), c.ip_length);
      EXPECT_EQ(be16(b, ip + 6), 0x4000u);
      EXPECT_EQ(static_cast<uint8_t>(b[ip + 8]), 64);
      EXPECT_EQ(static_cast<uint8_t>(b[ip + 9]), 17);
      EXPECT_EQ(b.substr(ip + 12, 4), to_std(c.from.address));
      EXPECT_EQ(b.substr(ip + 16, 4), to_std(c.to.address));
      uint32_t sum = internet_sum(b.data() + ip, 20, 0);
      while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
      EXPECT_EQ(sum, 0xffffu);
      EXPECT_EQ(be16(b, udp + 6), 0u);  // no UDP checksum over IPv4
    }
    EXPECT_EQ(be16(b, udp), static_cast<uint32_t>(c.from.port));
    EXPECT_EQ(be16(b, udp + 2), static_cast<uint32_t>(c.to.port));
    EXPECT_EQ(be16(b, udp + 4), static_cast<uint32_t>(8 + c.payload));
    EXPECT_EQ(b.substr(udp + 8), to_std(payload));
  }
}

TEST(PcapRecord, ChecksumEdges) {
  EXPECT_EQ(internet_checksum(0xffff), 0xffff);  // a result of 0 is written as 0xffff
  EXPECT_EQ(internet_checksum(0), 0xffff);
  EXPECT_EQ(internet_checksum(0x1fffe), 0xffff);  // carry folded: 0xffff, complement 0
  EXPECT_EQ(internet_sum("\x01", 1, 0), 0x100u);  // odd last byte is the high byte
  EXPECT_EQ(internet_sum("", 0, 7), 7u);
}

TEST_F(PcapWriter, FirstBatchCarriesTheHeaderAndLaterOnesAppend) {
  pcap_writer w;
  w.open(7, str("pcap/x-0001.pcap"));
  const str payload = str::str_repeat('r', 950);  // 1000 accounted bytes each
  for (int i = 0; i < 16; ++i) w.add(payload, v4a, v4b, 1000000ull * i);
  EXPECT_TRUE(appends.empty());  // 16000 bytes: still queued
  w.add(payload, v4a, v4b, 1000000ull * 16);
  ASSERT_EQ(appends.size(), 1u);
  EXPECT_EQ(appends[0].id, 7u);
  EXPECT_EQ(appends[0].name, "pcap/x-0001.pcap");
  EXPECT_TRUE(appends[0].create);
  EXPECT_FALSE(appends[0].last);
  EXPECT_EQ(appends[0].data.substr(0, 24), to_std(pcap_global_header()));
  EXPECT_EQ(appends[0].data.size(), 24u + 17 * (16 + 42 + 950));
  EXPECT_EQ(w.queued_bytes, 0);
  w.add(payload, v4a, v4b, 1000000ull * 17);
  w.close();
  ASSERT_EQ(appends.size(), 2u);
  EXPECT_FALSE(appends[1].create);
  EXPECT_TRUE(appends[1].last);
  EXPECT_EQ(appends[1].data.size(), 16u + 42 + 950);
  // Closed: the next file starts with a header again.
  w.open(7, str("pcap/y-0002.pcap"));
  w.add(payload, v4a, v4b, 1);
  w.close();
  ASSERT_EQ(appends.size(), 3u);
  EXPECT_TRUE(appends[2].create && appends[2].last);
  EXPECT_EQ(appends[2].data.substr(0, 24), to_std(pcap_global_header()));
}

TEST_F(PcapWriter, OpenCloseAndFlushEdges) {
  pcap_writer w;
  // Never opened: flushing keeps the queue.
  w.add(str("a"), v4a, v4b, 5);
  w.flush(false);
  EXPECT_EQ(w.queue.size(), 1u);
  EXPECT_TRUE(appends.empty());
  // The same name twice does not start a new file.
  w.open(1, str("one.pcap"));
  w.flush(false);
  ASSERT_EQ(appends.size(), 1u);
  EXPECT_TRUE(appends[0].create);
  w.open(1, str("one.pcap"));
  w.add(str("b"), v4a, v4b, 6);
  w.flush(false);
  ASSERT_EQ(appends.size(), 2u);
  EXPECT_FALSE(appends[1].create);
  // Another name finishes the old file first, with the final flag.
  w.add(str("c"), v4a, v4b, 7);
  w.open(1, str("two.pcap"));
  ASSERT_EQ(appends.size(), 3u);
  EXPECT_EQ(appends[2].name, "one.pcap");
  EXPECT_TRUE(appends[2].last);
  // Closing an empty queue hands nothing over.
  w.close();
  EXPECT_EQ(appends.size(), 3u);
  EXPECT_TRUE(w.file_name.empty());
  EXPECT_EQ(w.start_ms, 0u);
}

TEST_F(PcapWriter, TimeStampsFollowTheMonotonicClockFromTheFirstPacket) {
  pcap_writer w;
  w.open(0, str("t.pcap"));
  const uint64_t t0 = 5000000000000ull;  // monotonic ns
  w.add(str("first"), v4a, v4b, t0);
  const uint64_t base = w.start_ms * 1000;
  ASSERT_NE(w.start_ms, 0u);
  struct {
    const char* name;
    uint64_t at;
    uint64_t stamp;  // µs after the first
  } cases[] = {
      {"same microsecond: one later", t0, 1},
      {"and again: two later", t0 + 400, 2},
      {"half a microsecond rounds up", t0 + 2500, 3},
      {"kept from before the first (signed, rounded to zero)", t0 - 7000000, static_cast<uint64_t>(-6999)},
      {"three hours on", t0 + 3ull * 3600 * 1000000000, 3ull * 3600 * 1000000},
      {"ten hours on", t0 + 10ull * 3600 * 1000000000 + 1499, 10ull * 3600 * 1000000 + 1},
  };
  for (const auto& c : cases) w.add(str(c.name), v4a, v4b, c.at);
  // Dropped: no address at one end (the start time stays as it is).
  w.add(str("no source"), ip_endpoint(), v4b, t0 + 9);
  w.add(str("no destination"), v4a, ip_endpoint(), t0 + 9);
  ASSERT_EQ(w.queue.size(), 1u + std::size(cases));
  EXPECT_EQ(to_std(w.queue.at(base).payload), "first");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto found = w.queue.find(base + c.stamp);
    ASSERT_NE(found, w.queue.end());
    EXPECT_EQ(to_std(found->second.payload), c.name);
  }
}

// A packet longer than the snap length is cut to it, its true length kept:
// the file stays readable and says how much was left out.
TEST(PcapRecord, OverlongPacketIsCutToTheSnapLength) {
  struct {
    const char* name;
    ip_endpoint from, to;
    int payload;
    uint32_t captured;
    uint32_t original;
    uint32_t udp_length;
  } cases[] = {
      {"IPv6, just fits", v6a, v6b, 0xffff - 62, 0xffff, 0xffff, 0xffff - 62 + 8},
      {"IPv6, one byte over", v6a, v6b, 0xffff - 61, 0xffff, 0x10000, 0xffff - 61 + 8},
      {"IPv4, just fits", v4a, v4b, 0xffff - 42, 0xffff, 0xffff, 0xffff - 42 + 8},
      {"IPv4, far over", v4a, v4b, 200000, 0xffff, 200042, 0xffff},
      {"IPv6, far over", v6a, v6b, 100000, 0xffff, 100062, 0xffff},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    str out;
    std::string payload(static_cast<size_t>(c.payload), 'x');
    for (size_t i = 0; i < payload.size(); i += 7) payload[i] = static_cast<char>('a' + i % 26);
    pcap_append_record(out, 1, c.from, c.to, from_std(payload));
    const std::string b = to_std(out);
    ASSERT_EQ(b.size(), 16u + c.captured);
    EXPECT_EQ(le32(b, 8), c.captured);
    EXPECT_EQ(le32(b, 12), c.original);
    const size_t udp = 30 + (c.from.address.length() == 16 ? 40 : 20);
    EXPECT_EQ(be16(b, udp + 4), c.udp_length);
    EXPECT_EQ(b.substr(udp + 8), payload.substr(0, b.size() - udp - 8)) << "the payload's start is kept";
  }
}

TEST_F(PcapWriter, OverlongPacketIsQueuedAndWrittenCut) {
  pcap_writer w;
  w.open(3, str("big.pcap"));
  w.add(str::str_repeat('x', 70000), v6a, v6b, 1);
  ASSERT_EQ(appends.size(), 1u) << "its size alone fills a batch";
  EXPECT_EQ(appends[0].data.size(), 24u + 16 + 0xffff);
  EXPECT_EQ(le32(appends[0].data, 24 + 12), 70062u);
}

// A file of IPv4 and IPv6 packets read back by tshark with checksum checks
// on: every packet decodes as UDP with no checksum error.
TEST_F(PcapWriter, TsharkReadsTheFileAndItsChecksums) {
  if (!python_peer::on_path("tshark")) GTEST_SKIP() << "no tshark";
  temp_dir dir("pcap_writer_");
  const std::string file = dir.path() + "/t.pcap";
  write_appends_to_disk();
  pcap_writer w;
  w.open(0, from_std(file));
  const str rtp = str("\x80\x00\x00\x01\x00\x00\x00\xa0\x12\x34\x56\x78", 12) + str::str_repeat('\xd5', 161);
  for (int i = 0; i < 40; ++i) {
    w.add(rtp, v4a, v4b, 1000000000ull + 20000000ull * i);
    w.add(rtp, v6a, v6b, 1000000000ull + 20000000ull * i + 1000);
  }
  w.close();
  const std::string fields = lo_tshark::lo_capture::shell(
      "tshark -o udp.check_checksum:TRUE -o ip.check_checksum:TRUE -r " + file +
      " -T fields -e ip.version -e ipv6.version -e udp.checksum.status -e ip.checksum.status");
  int v4 = 0, v6 = 0;
  for (const std::string& line : lines_of(fields)) {
    std::vector<std::string> f;
    size_t at = 0;
    for (;;) {
      size_t tab = line.find('\t', at);
      f.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    ASSERT_GE(f.size(), 4u) << line;
    if (f[0] == "4") {
      ++v4;
      EXPECT_EQ(f[3], "1") << "IPv4 header checksum good";
      EXPECT_EQ(f[2], "3") << "UDP checksum not present";
    } else if (f[1] == "6") {
      ++v6;
      EXPECT_EQ(f[2], "1") << "UDP checksum good";
    }
  }
  EXPECT_EQ(v4, 40);
  EXPECT_EQ(v6, 40);
  const std::string info = lo_tshark::lo_capture::shell("capinfos -c -M " + file);
  EXPECT_NE(info.find("80"), std::string::npos) << info;
}

// libpcap reads every record of a written file: link type, snap length,
// time stamps in order, and the over-long packet cut with its true length.
TEST_F(PcapWriter, LibpcapReadsTheFile) {
  temp_dir dir("pcap_writer_");
  const std::string file = dir.path() + "/l.pcap";
  write_appends_to_disk();
  pcap_writer w;
  w.open(0, from_std(file));
  struct sent {
    uint32_t length;  // on the wire: headers and payload
    uint32_t captured;
  };
  std::vector<sent> expected;
  for (int i = 0; i < 300; ++i) {
    const int payload = i == 150 ? 90000 : 20 + (i * 37) % 1400;
    const bool v6 = i % 3 == 0;
    w.add(str::str_repeat('q', payload), v6 ? v6a : v4a, v6 ? v6b : v4b, 1000000000ull + 20000000ull * i);
    const uint32_t length = static_cast<uint32_t>(payload + (v6 ? 62 : 42));
    expected.push_back({length, length > 0xffff ? 0xffffu : length});
  }
  w.close();
  char error[PCAP_ERRBUF_SIZE] = {};
  pcap_t* p = pcap_open_offline(file.c_str(), error);
  ASSERT_NE(p, nullptr) << error;
  EXPECT_EQ(pcap_datalink(p), DLT_EN10MB);
  EXPECT_EQ(pcap_snapshot(p), 65535);
  EXPECT_EQ(pcap_major_version(p), 2);
  EXPECT_EQ(pcap_minor_version(p), 4);
  pcap_pkthdr* h = nullptr;
  const u_char* data = nullptr;
  size_t n = 0;
  double previous = 0;
  int rc = 0;
  while ((rc = pcap_next_ex(p, &h, &data)) == 1) {
    ASSERT_LT(n, expected.size());
    EXPECT_EQ(h->len, expected[n].length) << n;
    EXPECT_EQ(h->caplen, expected[n].captured) << n;
    const double t = static_cast<double>(h->ts.tv_sec) + h->ts.tv_usec / 1e6;
    EXPECT_GT(t, previous) << n;
    previous = t;
    ++n;
  }
  EXPECT_EQ(rc, PCAP_ERROR_BREAK) << pcap_geterr(p);
  EXPECT_EQ(n, expected.size());
  pcap_close(p);
}

}  // namespace
