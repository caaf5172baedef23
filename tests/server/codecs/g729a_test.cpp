// The G.729 Annex A codec against libbcg729 as a peer (cross-decoding both
// ways on a synthetic vowel), its own round trip, the 10-byte frame layout,
// the channel records, and the decoder on damaged and random frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <random>
#include <vector>

#include "server/codecs/g729/g729a_basic_op.h"
#include "server/codecs/g729/g729a_channel.h"

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

namespace {

constexpr int frame_samples = 80;
constexpr int frame_bytes = 10;

// A sung "ah": glottal harmonics of a gliding 110-150 Hz pitch shaped by
// three formants, 2.5 s at 8000 Hz.
std::vector<int16_t> vowel(int frames) {
  std::vector<int16_t> s(static_cast<size_t>(frames) * frame_samples);
  double phase = 0;
  for (size_t i = 0; i < s.size(); i++) {
    const double f0 = 130 + 20 * std::sin(2 * M_PI * static_cast<double>(i) / 8000.0 * 1.5);
    phase += 2 * M_PI * f0 / 8000;
    double v = 0;
    for (int k = 1; k < 30; k++) {
      const double f = k * f0;
      const double amp = (4 * std::exp(-std::pow((f - 700) / 150, 2)) +
                          2 * std::exp(-std::pow((f - 1200) / 200, 2)) +
                          std::exp(-std::pow((f - 2500) / 300, 2)) + 0.2) / k;
      v += amp * std::sin(k * phase);
    }
    s[i] = static_cast<int16_t>(v * 3000);
  }
  return s;
}

double snr_db(const int16_t* ref, const int16_t* test, size_t n) {
  double signal = 0, noise = 0;
  for (size_t i = 0; i < n; i++) {
    signal += static_cast<double>(ref[i]) * ref[i];
    noise += static_cast<double>(ref[i] - test[i]) * (ref[i] - test[i]);
  }
  return 10 * std::log10(signal / (noise + 1e-9));
}

// SNR of a decoded signal against the input at the codec delay that suits
// it best, leaving out the first 100 ms while the coders settle.
double coded_snr_db(const std::vector<int16_t>& in, const std::vector<int16_t>& out) {
  constexpr size_t skip = 800;
  double best = -100;
  for (size_t lag = 0; lag < 40; lag++)
    best = std::max(best, snr_db(&in[skip], &out[skip + lag], in.size() - skip - 40));
  return best;
}

struct bcg_encoder {
  bcg729EncoderChannelContextStruct* ctx = initBcg729EncoderChannel(0);
  ~bcg_encoder() { closeBcg729EncoderChannel(ctx); }
  void encode(const int16_t* in, uint8_t* out) {
    uint8_t length = 0;
    bcg729Encoder(ctx, in, out, &length);
    ASSERT_EQ(length, frame_bytes);
  }
};
struct bcg_decoder {
  bcg729DecoderChannelContextStruct* ctx = initBcg729DecoderChannel();
  ~bcg_decoder() { closeBcg729DecoderChannel(ctx); }
  void decode(const uint8_t* in, int16_t* out) { bcg729Decoder(ctx, in, frame_bytes, 0, 0, 0, out); }
};

// Every stream of a test: the input, its frames from both encoders and the
// outputs of both decoders on each.
struct streams {
  static constexpr int frames = 250;
  std::vector<int16_t> input = vowel(frames);
  std::vector<uint8_t> bits_ours, bits_peer;
  std::vector<int16_t> ours_ours, ours_peer, peer_ours, peer_peer;  // decoder_encoder

  streams() {
    g729a_channel enc, dec_of_ours, dec_of_peer;
    g729a_init_channel(&enc);
    g729a_init_channel(&dec_of_ours);
    g729a_init_channel(&dec_of_peer);
    bcg_encoder peer_enc;
    bcg_decoder peer_dec_of_ours, peer_dec_of_peer;
    const size_t n = input.size();
    bits_ours.resize(frames * frame_bytes);
    bits_peer.resize(frames * frame_bytes);
    for (auto* v : {&ours_ours, &ours_peer, &peer_ours, &peer_peer}) v->resize(n);
    for (int f = 0; f < frames; f++) {
      const int16_t* in = &input[f * frame_samples];
      uint8_t* ob = &bits_ours[f * frame_bytes];
      uint8_t* pb = &bits_peer[f * frame_bytes];
      g729a_encode_frame(&enc, in, ob);
      peer_enc.encode(in, pb);
      g729a_decode_frame(&dec_of_ours, ob, &ours_ours[f * frame_samples]);
      g729a_decode_frame(&dec_of_peer, pb, &ours_peer[f * frame_samples]);
      peer_dec_of_ours.decode(ob, &peer_ours[f * frame_samples]);
      peer_dec_of_peer.decode(pb, &peer_peer[f * frame_samples]);
    }
  }
};

const streams& shared_streams() {
  static const streams s;
  return s;
}

TEST(G729a, DecoderFollowsThePeerDecoderOnPeerFrames) {
  const streams& s = shared_streams();
  // Both decoders on the same frames: nearly the same samples.
  const double agree = snr_db(&s.peer_peer[800], &s.ours_peer[800], s.input.size() - 800);
  EXPECT_GT(agree, 30.0);
  const double peer = coded_snr_db(s.input, s.peer_peer);
  const double ours = coded_snr_db(s.input, s.ours_peer);
  EXPECT_GT(ours, peer - 0.5) << "peer decoder " << peer << " dB, ours " << ours << " dB";
}

TEST(G729a, PeerDecodesOurFramesAsWellAsItsOwn) {
  const streams& s = shared_streams();
  const double peer = coded_snr_db(s.input, s.peer_peer);
  const double cross = coded_snr_db(s.input, s.peer_ours);
  EXPECT_GT(cross, 4.0);
  EXPECT_GT(cross, peer - 1.0) << "peer round trip " << peer << " dB, ours into peer " << cross;
  // The two decoders agree on our frames too.
  EXPECT_GT(snr_db(&s.peer_ours[800], &s.ours_ours[800], s.input.size() - 800), 30.0);
}

TEST(G729a, RoundTripKeepsTheVowel) {
  const streams& s = shared_streams();
  const double ours = coded_snr_db(s.input, s.ours_ours);
  EXPECT_GT(ours, 4.0);
  EXPECT_GT(ours, coded_snr_db(s.input, s.peer_peer) - 1.0);
}

// Spectral check that the decoded vowel keeps its formants: energy near
// 700 Hz far above the energy near 3500 Hz, as in the input.
TEST(G729a, DecodedVowelKeepsItsFirstFormant) {
  const streams& s = shared_streams();
  auto band = [](const std::vector<int16_t>& x, double hz) {
    double re = 0, im = 0;
    for (size_t i = 800; i < x.size(); i++) {
      re += x[i] * std::cos(2 * M_PI * hz * static_cast<double>(i) / 8000);
      im += x[i] * std::sin(2 * M_PI * hz * static_cast<double>(i) / 8000);
    }
    return re * re + im * im;
  };
  for (const auto* out : {&s.ours_ours, &s.peer_ours, &s.ours_peer}) {
    double low = 0, high = 0;
    for (double hz = 600; hz <= 800; hz += 5) low += band(*out, hz);
    for (double hz = 3400; hz <= 3600; hz += 5) high += band(*out, hz);
    EXPECT_GT(low, 100 * high);
  }
}

TEST(G729a, FramesAreTenBytesAndPackInPayloadOrder) {
  struct row {
    int16_t prm[11];
    uint8_t bytes[10];
  };
  const row rows[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {{255, 1023, 255, 1, 8191, 15, 127, 31, 8191, 15, 127},
       {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
      // One field at a time shows where each lands.
      {{0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {{0, 0x201, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0x80, 0x40, 0, 0, 0, 0, 0, 0, 0}},
      {{0, 0, 0x81, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0x20, 0x40, 0, 0, 0, 0, 0, 0}},
      {{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0x20, 0, 0, 0, 0, 0, 0}},
      {{0, 0, 0, 0, 0x1001, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0x10, 0x01, 0, 0, 0, 0, 0}},
      {{0, 0, 0, 0, 0, 9, 0x41, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0x98, 0x20, 0, 0, 0}},
      {{0, 0, 0, 0, 0, 0, 0, 0x11, 0x1001, 0, 0}, {0, 0, 0, 0, 0, 0, 0x11, 0x80, 0x08, 0}},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0x41}, {0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0xc1}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(std::vector<int16_t>(r.prm, r.prm + 11)));
    uint8_t bytes[10];
    prm2bits_ld8k(r.prm, bytes);
    EXPECT_EQ(0, std::memcmp(bytes, r.bytes, 10));
    int16_t back[11];
    bits2prm_ld8k(r.bytes, back);
    EXPECT_EQ(0, std::memcmp(back, r.prm, sizeof back));
  }
  // Any 10 bytes unpack and pack back to themselves.
  std::mt19937 rng(7);
  for (int i = 0; i < 1000; i++) {
    uint8_t in[10], out[10];
    for (auto& b : in) b = static_cast<uint8_t>(rng());
    int16_t prm[11];
    bits2prm_ld8k(in, prm);
    prm2bits_ld8k(prm, out);
    ASSERT_EQ(0, std::memcmp(in, out, 10));
  }
}

TEST(G729a, BasicOperatorEdges) {
  using namespace g729a;
  Overflow = 0;
  EXPECT_EQ(L_mult(-32768, -32768), 2147483647);
  EXPECT_EQ(Overflow, 1);
  Overflow = 0;
  EXPECT_EQ(mult(-32768, -32768), 32767);
  EXPECT_EQ(add(32000, 1000), 32767);
  EXPECT_EQ(sub(-32000, 1000), -32768);
  EXPECT_EQ(shl(0x4000, 1), 32767);
  EXPECT_EQ(Overflow, 1);
  for (int16_t v : {1, 77, 16384, 32767}) EXPECT_EQ(div_s(v, v), 32767);
  EXPECT_EQ(div_s(1, 2), 16384);
  EXPECT_EQ(norm_l(1), 30);
  EXPECT_EQ(norm_l(-1), 31);
  EXPECT_EQ(norm_s(-32768), 0);
  EXPECT_EQ(L_shl(0x40000000, 1), 2147483647);
  EXPECT_EQ(round(0x00018000), 2);
}

TEST(G729a, InitialisationForgetsEarlierContents) {
  g729a_channel fresh, reused;
  std::memset(&fresh, 0, sizeof fresh);
  std::memset(&reused, 0xa5, sizeof reused);
  g729a_init_channel(&fresh);
  g729a_init_channel(&reused);
  // The work buffers, and the parts of the histories that every frame writes
  // before reading, may keep what they held; all the rest is equal.
  auto mask = [&](int16_t* a, const int16_t* b, size_t from, size_t to) {
    for (size_t i = from; i < to; i++) a[i] = b[i];
  };
  mask(reused.old_wsp, fresh.old_wsp, 143, 223);
  mask(reused.enc_old_exc, fresh.enc_old_exc, 154, 234);
  mask(reused.dec_old_exc, fresh.dec_old_exc, 154, 234);
  EXPECT_EQ(0, std::memcmp(fresh.prm, reused.prm, sizeof fresh.prm));
  const size_t state_bytes = offsetof(g729a_channel, enc_freq_prev) + sizeof fresh.enc_freq_prev -
                             offsetof(g729a_channel, old_speech);
  EXPECT_EQ(0, std::memcmp(fresh.old_speech, reused.old_speech, state_bytes));
  EXPECT_EQ(0, std::memcmp(fresh.L_exc_err, reused.L_exc_err, sizeof fresh.L_exc_err));
  EXPECT_EQ(0, std::memcmp(fresh.synth_buf, reused.synth_buf, 10 * sizeof(int16_t)));
  EXPECT_EQ(g729a_current, &reused);
  const auto in = vowel(20);
  for (int f = 0; f < 20; f++) {
    uint8_t a[10], b[10];
    g729a_encode_frame(&fresh, &in[f * 80], a);
    g729a_encode_frame(&reused, &in[f * 80], b);
    ASSERT_EQ(0, std::memcmp(a, b, 10));
  }
}

TEST(G729a, RecordsUsedInTurnMatchRecordsUsedAlone) {
  const streams& s = shared_streams();
  g729a_channel enc, dec;
  g729a_init_channel(&enc);
  g729a_init_channel(&dec);
  for (int f = 0; f < streams::frames; f++) {
    uint8_t b[10];
    int16_t out[80];
    g729a_encode_frame(&enc, &s.input[f * 80], b);
    ASSERT_EQ(0, std::memcmp(b, &s.bits_ours[f * 10], 10)) << "frame " << f;
    g729a_decode_frame(&dec, &s.bits_peer[f * 10], out);
    ASSERT_EQ(0, std::memcmp(out, &s.ours_peer[f * 80], sizeof out)) << "frame " << f;
  }
}

TEST(G729a, ParityBitIsIgnoredWhenTheCallerReportsNoError) {
  const streams& s = shared_streams();
  g729a_channel a, b;
  g729a_init_channel(&a);
  g729a_init_channel(&b);
  for (int f = 0; f < 40; f++) {
    uint8_t flipped[10];
    std::memcpy(flipped, &s.bits_peer[f * 10], 10);
    flipped[3] ^= 0x20;  // the parity bit of the first pitch index
    int16_t x[80], y[80];
    g729a_decode_frame(&a, &s.bits_peer[f * 10], x);
    g729a_decode_frame(&b, flipped, y);
    ASSERT_EQ(0, std::memcmp(x, y, sizeof x));
  }
}

// Erased frames, parity errors and random frames: the decoder always gives
// 80 samples and recovers on the good frames that follow.
TEST(G729a, DecoderSurvivesDamagedAndRandomFrames) {
  const streams& s = shared_streams();
  struct row {
    const char* name;
    int bfi;
    int parity_error;
    bool random_bytes;
  };
  const row rows[] = {{"erased", 1, 0, false},
                      {"parity error", 0, 1, false},
                      {"erased with parity error", 1, 1, false},
                      {"random bytes", 0, 0, true}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    g729a_channel dec;
    g729a_init_channel(&dec);
    std::mt19937 rng(11);
    std::vector<int16_t> out(s.input.size());
    for (int f = 0; f < streams::frames; f++) {
      uint8_t frame[10];
      std::memcpy(frame, &s.bits_peer[f * 10], 10);
      const bool damaged = f >= 100 && f < 120;
      if (damaged && r.random_bytes)
        for (auto& b : frame) b = static_cast<uint8_t>(rng());
      g729a_decode_frame_flags(&dec, frame, damaged ? r.bfi : 0, damaged ? r.parity_error : 0,
                               &out[f * 80]);
    }
    // Concealment decays: the erased stretch ends quieter than it began.
    if (r.bfi) {
      double first = 0, last = 0;
      for (int i = 100 * 80; i < 102 * 80; i++) first += std::abs(out[i]);
      for (int i = 118 * 80; i < 120 * 80; i++) last += std::abs(out[i]);
      EXPECT_LT(last, first);
    }
    // A second later the output follows the peer's again
    // (a steady vowel keeps the pitch loop's memory of the damage for a
    // while, so the match is close but not exact).
    EXPECT_GT(snr_db(&s.peer_peer[200 * 80], &out[200 * 80], 50 * 80), 8.0);
  }
  // Any bits at all, good frames or erased, from one record.
  g729a_channel dec;
  g729a_init_channel(&dec);
  std::mt19937 rng(3);
  for (int f = 0; f < 3000; f++) {
    uint8_t frame[10];
    for (auto& b : frame) b = static_cast<uint8_t>(rng());
    int16_t out[80];
    g729a_decode_frame_flags(&dec, frame, (rng() & 7) == 0, (rng() & 7) == 0, out);
  }
}

TEST(G729a, EncoderTakesSilenceAndFullScaleSquareWaves) {
  const int16_t patterns[][2] = {{0, 0}, {32767, -32768}, {-32768, -32768}, {1, -1}};
  for (const auto& p : patterns) {
    g729a_channel enc, dec;
    g729a_init_channel(&enc);
    g729a_init_channel(&dec);
    int16_t in[80], out[80];
    for (int period : {2, 40, 160}) {
      for (int f = 0; f < 30; f++) {
        for (int i = 0; i < 80; i++) in[i] = ((f * 80 + i) / (period / 2)) % 2 ? p[0] : p[1];
        uint8_t b[10];
        g729a_encode_frame(&enc, in, b);
        g729a_decode_frame(&dec, b, out);
      }
    }
    if (p[0] == 0 && p[1] == 0) {
      for (int16_t v : out) EXPECT_LE(std::abs(v), 8);
    }
  }
}

}  // namespace
