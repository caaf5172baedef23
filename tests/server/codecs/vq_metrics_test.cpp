// Metric lines of a voice-quality report from a VoIP Metrics block.
#include "server/codecs/vq_metrics.h"

#include <gtest/gtest.h>

#include <string>

#include "server/codecs/codec_registry.h"
#include "server/codecs/rtcp_xr.h"

namespace {

str block_with(std::initializer_list<std::pair<int, int>> bytes, int32_t length = 36) {
  str b("\x07\x00\x00\x08", 4);
  for (int32_t i = 4; i < length; i++) b.append_char(0);
  for (auto [at, value] : bytes)
    if (at < length) b.set_at(at, static_cast<char>(value));
  return b;
}
std::string text(const str& s) { return std::string(s.data(), s.length()); }

}  // namespace

TEST(vq_metrics, PercentRounding) {
  const struct {
    int32_t value;
    const char* text;
  } cases[] = {{0, "0.0"}, {255, "100.0"}, {1, "0.4"}, {128, "50.2"}, {26, "10.2"}};
  for (const auto& c : cases) EXPECT_EQ(text(vq_percent(c.value, 255)), c.text) << c.value;
}

TEST(vq_metrics, LinesFromBlocks) {
  const struct {
    const char* name;
    str block;
    int32_t iaj;
    const char* lines;
  } cases[] = {
      {"empty", str(), 5, ""},
      {"header only", block_with({}, 4), 5, ""},
      {"no measurements, no MOS, no echo",
       block_with({{22, 127}, {26, 127}, {27, 38}}), 3,
       "PacketLoss:NLR=0.0 JDR=0.0\r\nBurstGapLoss:BLD=0.0 BD=0 GLD=0.0 GD=0 GMIN=0\r\nDelay:RTD=0 ESD=0 IAJ=3\r\n"},
      {"all fields",
       block_with({{8, 255}, {9, 1}, {10, 128}, {11, 26}, {12, 1}, {13, 2}, {14, 0}, {15, 40}, {16, 0}, {17, 90},
                   {19, 7}, {22, 30}, {23, 16}, {26, 42}, {27, 38}, {28, 0x1F}, {31, 60}, {33, 80}, {35, 99}}),
       12,
       "JitterBuffer:JBA=1 JBR=15 JBN=60 JBM=80 JBX=99\r\nPacketLoss:NLR=100.0 JDR=0.4\r\n"
       "BurstGapLoss:BLD=50.2 BD=258 GLD=10.2 GD=40 GMIN=16\r\nDelay:RTD=90 ESD=7 IAJ=12\r\n"
       "QualityEst:MOSLQ=4.2 MOSCQ=3.8\r\nSignal:RERL=30\r\n"},
      {"cut after byte 20", block_with({{8, 10}, {17, 5}, {19, 1}}, 21), 0,
       "PacketLoss:NLR=3.9 JDR=0.0\r\nBurstGapLoss:BLD=0.0 BD=0 GLD=0.0 GD=0 GMIN=0\r\nDelay:RTD=5 ESD=1 IAJ=0\r\n"
       "QualityEst:MOSLQ=0.0 MOSCQ=0.0\r\nSignal:RERL=0\r\n"},
      {"16-bit field with its first byte only", block_with({{16, 2}}, 17), 0,
       "PacketLoss:NLR=0.0 JDR=0.0\r\nBurstGapLoss:BLD=0.0 BD=0 GLD=0.0 GD=0 GMIN=0\r\nDelay:RTD=2 ESD=0 IAJ=0\r\n"
       "QualityEst:MOSLQ=0.0 MOSCQ=0.0\r\nSignal:RERL=0\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(vq_metrics_lines(c.block, c.iaj)), c.lines) << c.name;
}

TEST(vq_metrics, OwnBlockHasNoJitterBufferNorSignal) {
  rtcp_xr xr;
  xr.parse_sdp(str("voip-metrics"));
  for (uint32_t s = 0; s < 100; s++)
    if (s != 50) xr.add_packet(s, s * 160, s * 160);
  xr.compute_voip_metrics(str("\x01\x02\x03\x04", 4), codec_id_pcmu, 20);
  const std::string lines = text(vq_metrics_lines(xr.voip_metrics_block, 0));
  EXPECT_EQ(lines.find("JitterBuffer:"), std::string::npos);
  EXPECT_EQ(lines.find("Signal:"), std::string::npos);
  EXPECT_NE(lines.find("PacketLoss:NLR=1.2 "), std::string::npos) << lines;  // 1 of 100: 3/255
  EXPECT_NE(lines.find("QualityEst:MOSLQ=4.2 MOSCQ="), std::string::npos) << lines;
}
