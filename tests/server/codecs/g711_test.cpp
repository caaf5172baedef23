#include "server/codecs/g711.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/server/codecs/codec_signals.h"
#include "tests/support/python_peer.h"

namespace {

str bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return str(s.data(), static_cast<int32_t>(s.size()));
}

std::vector<int> byte_values(const str& s) {
  std::vector<int> out;
  for (int32_t i = 0; i < s.length(); ++i) out.push_back(s.at(i));
  return out;
}

str samples(std::initializer_list<int16_t> values) {
  std::vector<int16_t> v(values);
  return codec_signals::to_str(v);
}

// python3's audioop gives the reference: every 16-bit sample through
// lin2ulaw, every byte through ulaw2lin and alaw2lin, the A-law compression.
struct audioop_tables {
  std::string lin2ulaw, ulaw2lin, alaw2lin, lin2alaw;
  bool ok = false;
};

const audioop_tables& reference() {
  static audioop_tables t = [] {
    audioop_tables r;
    const std::string script =
        "import sys, warnings\n"
        "warnings.simplefilter('ignore')\n"
        "import audioop\n"
        "lin = b''.join(((v if v >= 0 else v + 65536)).to_bytes(2, 'little') for v in range(-32768, 32768))\n"
        "every = bytes(range(256))\n"
        "for part in (audioop.lin2ulaw(lin, 2), audioop.ulaw2lin(every, 2), audioop.alaw2lin(every, 2),\n"
        "             audioop.lin2alaw(lin, 2)):\n"
        "    print(part.hex())\n";
    const std::vector<std::string> lines = lines_of(python_peer::script_output(script, ""));
    if (lines.size() != 4) return r;
    r.lin2ulaw = python_peer::from_hex(lines[0]);
    r.ulaw2lin = python_peer::from_hex(lines[1]);
    r.alaw2lin = python_peer::from_hex(lines[2]);
    r.lin2alaw = python_peer::from_hex(lines[3]);
    r.ok = r.lin2ulaw.size() == 65536 && r.ulaw2lin.size() == 512 && r.alaw2lin.size() == 512;
    return r;
  }();
  return t;
}

int16_t sample_at(const std::string& s, size_t i) {
  return static_cast<int16_t>(static_cast<uint8_t>(s[2 * i]) | static_cast<uint8_t>(s[2 * i + 1]) << 8);
}

TEST(G711, UlawTablesEqualAudioop) {
  if (!python_peer::available()) GTEST_SKIP() << "no python3";
  const audioop_tables& ref = reference();
  ASSERT_TRUE(ref.ok);
  // audioop drops the two low bits by flooring; we truncate toward zero, so
  // each sample is compared with audioop's result for its truncated value.
  for (int32_t s = -32768; s <= 32767; ++s) {
    const int32_t truncated = (s / 4) * 4;
    const auto expected = static_cast<uint8_t>(ref.lin2ulaw[static_cast<size_t>(truncated + 32768)]);
    ASSERT_EQ(ulaw_of_sample(static_cast<int16_t>(s)), expected) << s;
  }
  for (int32_t b = 0; b < 256; ++b) ASSERT_EQ(ulaw_expand_table[static_cast<size_t>(b)], sample_at(ref.ulaw2lin, b)) << b;
}

TEST(G711, AlawGoesThroughUlawWithinOneStep) {
  if (!python_peer::available()) GTEST_SKIP() << "no python3";
  const audioop_tables& ref = reference();
  ASSERT_TRUE(ref.ok);
  // A-law is never expanded directly: its byte becomes the nearest u-law byte,
  // which must land within one A-law step of audioop's A-law value.
  for (int32_t a = 0; a < 256; ++a) {
    const int32_t direct = sample_at(ref.alaw2lin, static_cast<size_t>(a));
    const int32_t via_ulaw = ulaw_expand_table[alaw_to_ulaw_table[static_cast<size_t>(a)]];
    const int32_t magnitude = direct < 0 ? -direct : direct;
    const int32_t step = magnitude < 512 ? 16 : 16 << (31 - __builtin_clz(static_cast<uint32_t>(magnitude)) - 8);
    EXPECT_LE(std::abs(direct - via_ulaw), step) << a << " " << direct << " " << via_ulaw;
    EXPECT_EQ(direct < 0, via_ulaw < 0) << a;
  }
  // A-law compression through u-law decodes within two A-law steps of
  // audioop's direct compression (u-law rounds first, then the table).
  for (int32_t s = -32768; s <= 32767; s += 7) {
    const int ours = ulaw_to_alaw_table[ulaw_of_sample(static_cast<int16_t>(s))];
    const int theirs = static_cast<uint8_t>(ref.lin2alaw[static_cast<size_t>(s + 32768)]);
    const int32_t a = sample_at(ref.alaw2lin, static_cast<size_t>(ours));
    const int32_t b = sample_at(ref.alaw2lin, static_cast<size_t>(theirs));
    const int32_t magnitude = std::max(std::abs(a), std::abs(b));
    const int32_t step = magnitude < 512 ? 16 : 16 << (31 - __builtin_clz(static_cast<uint32_t>(magnitude)) - 8);
    EXPECT_LE(std::abs(a - b), 2 * step) << s;
  }
}

TEST(G711, KnownValues) {
  EXPECT_EQ(byte_values(ulaw_encode(samples({0, 4, -4, -1, -3, 32767, -32768}))),
            (std::vector<int>{0xFF, 0xFE, 0x7E, 0xFF, 0xFF, 0x80, 0x00}));
  EXPECT_EQ(codec_signals::to_samples(ulaw_decode(bytes({0xFF, 0x7F, 0x00, 0x80}))),
            (std::vector<int16_t>{0, 0, -32124, 32124}));
  EXPECT_EQ(byte_values(alaw_to_ulaw(bytes({0xD5}))), std::vector<int>{0xFE});
  EXPECT_EQ(codec_signals::to_samples(ulaw_decode(alaw_to_ulaw(bytes({0xD5})))), std::vector<int16_t>{8});
  EXPECT_EQ(byte_values(ulaw_to_alaw(ulaw_encode(samples({0})))), std::vector<int>{0xD5});
  EXPECT_TRUE(ulaw_decode(str()).empty());
  EXPECT_TRUE(ulaw_encode(str()).empty());
  EXPECT_EQ(ulaw_encode(bytes({1, 2, 3})).length(), 1);  // an odd byte is no sample
  EXPECT_EQ(swap16(0x1234), 0x3412);
  // Decoding the encoding of a sample keeps its sign.
  for (int32_t s = -32768; s <= 32767; s += 13) {
    const int32_t back = ulaw_expand_table[ulaw_of_sample(static_cast<int16_t>(s))];
    if (s >= 4) {
      EXPECT_GT(back, 0) << s;
    } else if (s <= -4) {
      EXPECT_LT(back, 0) << s;
    }
  }
}

TEST(G711, UlawAlawUlawIsTransparent) {
  for (int32_t u = 0; u < 256; ++u) {
    const int32_t back = alaw_to_ulaw_table[ulaw_to_alaw_table[static_cast<size_t>(u)]];
    const int32_t a = ulaw_expand_table[static_cast<size_t>(u)], b = ulaw_expand_table[static_cast<size_t>(back)];
    // Near zero and at the top u-law has more levels than A-law.
    EXPECT_LE(std::abs(a - b), std::max(16, std::abs(a) / 16)) << u;
  }
  // A-law through u-law and back lands on the same level or its neighbour.
  for (int32_t a = 0; a < 256; ++a) {
    const int32_t back = ulaw_to_alaw_table[alaw_to_ulaw_table[static_cast<size_t>(a)]] ^ 0x55;
    EXPECT_EQ(back & 0x80, (a ^ 0x55) & 0x80) << a;
    EXPECT_LE(std::abs((back & 0x7F) - ((a ^ 0x55) & 0x7F)), 1) << a;
  }
}

}  // namespace
